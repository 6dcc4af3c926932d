#pragma once

// The whole start-up sequence and the event loop; returns the exit code.
int runLumora(int argc, char **argv);
