/*
 * Hands argc and argv to runLumora and returns its exit code.
 */
#include "main/app_startup.h"

int main(int argc, char **argv) { return runLumora(argc, argv); }
