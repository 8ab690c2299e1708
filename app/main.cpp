// The `pennet` executable.
#include "app/startup.h"

int main(int argc, char** argv) { return pennet::app_main(argc, argv); }
