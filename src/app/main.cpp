// The application's entry: the launch modes and the windows live in the widgets library.
#include "app/app/quorvane_shell.h"

int main(int argc, char** argv) { return quorvane::app::runQuorvane(argc, argv); }
