// Ombrevale 2D: start-up over the command line with the workspace window.
#include "ui/main_window/startup.h"

int main(int argc, char** argv) { return ov::run_startup(argc, argv, ov::build_workspace_window); }
