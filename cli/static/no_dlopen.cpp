// Linked only into the fully static quorvane command, together with the
// linker option --wrap=dlopen: ICU's plug-in loader refers to dlopen, which a
// static program cannot use (the C library warns about every reference).
// Plug-ins are never loaded here, so the reference gets a loader that always
// fails.
extern "C" void* __wrap_dlopen(const char*, int) { return nullptr; }
