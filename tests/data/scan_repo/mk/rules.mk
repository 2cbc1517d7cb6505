.RECIPEPREFIX = >
all:
> echo prefix
> sudo chmod 4755 $(BIN)
other: x
