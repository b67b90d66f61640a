// The verbs of the reference host. Each adds its subcommand to the application.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

void AddCheckCommand(CLI::App &app);
// commandLine: the process's command line as the run's report may show it (ShownCommandLine).
void AddWatchCommand(CLI::App &app, const std::string &commandLine);
void AddBrowseCommand(CLI::App &app);
void AddCollectionCommand(CLI::App &app);
void AddPrepareCommand(CLI::App &app);
void AddPingCommand(CLI::App &app);
void AddServeCommand(CLI::App &app);
