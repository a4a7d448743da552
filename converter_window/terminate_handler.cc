// The programs are GUI programs without a console, so the standard library's
// verbose terminate handler, which prints the name of an uncaught exception
// to stderr, has nowhere to print. This plain one replaces it, and with it
// the name demangler and the printf machinery that it would link in (about
// half of each program file).
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
