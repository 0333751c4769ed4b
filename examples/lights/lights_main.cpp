// The app as the shell sees it: the shell gives it the window, the offscreen runs,
// pointer scripts, screenshots and a save folder of its own.
#include <iostream>

#include "shell/one_line.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  uc::AppDescription app;
  app.name = "lights";
  app.description = "Lights out on a 3x3 board: tap a light to flip it and its neighbours.";
  app.assets = LIGHTS_ASSETS;
  app.firstScene = "lights";
  uc::RunOptions options;
  uc::cli::tellBrokenPipes();
  return uc::runShell(app, options, {argv + 1, argv + argc}, uc::cli::standardOutput(),
                      std::cerr);
}
