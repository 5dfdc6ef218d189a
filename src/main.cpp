#include "shell.hpp"

int main(int argc, char** argv) { kelto::shell_main(argc, argv); }
