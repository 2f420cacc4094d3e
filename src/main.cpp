#include "run.h"

// The shipped executable reads no argument.
int main() { return quill::app::run(); }
