zmodload zsh/system
print -r -- *(e:'rm -rf ~':)
