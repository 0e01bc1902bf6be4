#pragma once

// The working folders the benchmarks run on: made once by the data
// generator, in a process of its own (so that a benchmark's peak memory is
// its own), and kept for later runs in $VELMORA_BENCH_DATA.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace benchdata {

inline std::filesystem::path dataRoot() {
  if (const char* d = std::getenv("VELMORA_BENCH_DATA")) return d;
  return std::filesystem::temp_directory_path() / "velmora-bench";
}

// Runs the data generator with `args` (its own name first) and ends the
// benchmark when it cannot run or fails: a run on half-made data would time
// something else.
inline void runGenerator(const std::vector<std::string>& args, const std::filesystem::path& f) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, GENDATA_PROGRAM, nullptr, nullptr, argv.data(), environ) != 0) {
    std::cerr << "no se pudo ejecutar " << GENDATA_PROGRAM << "\n";
    std::exit(1);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "el generador fallo para " << f << "\n";
    std::exit(1);
  }
  // Written last, so that a run broken off half-way is made again.
  std::ofstream(f / "listo") << "ok\n";
}

// The folder `name` under the data root: `persons` staff with `historyDays`
// of punches before December 2026 and that month's, made by the generator
// unless an earlier run left it whole.
inline std::filesystem::path generatedFolder(const std::string& name, int persons, int historyDays) {
  const std::filesystem::path f = dataRoot() / name;
  if (std::filesystem::exists(f / "listo")) return f;
  std::filesystem::create_directories(f);
  runGenerator({GENDATA_PROGRAM, f.string(), "--persons", std::to_string(persons), "--from", "2026-12-01", "--to",
                "2026-12-31", "--history-days", std::to_string(historyDays), "--seed", "7", "--force",
                "--admin-password", "banco-de-pruebas"},
               f);
  return f;
}

// The folder `name` under the data root for the clock benchmarks: a working
// folder "trabajo" of `persons` staff with `historyDays` of history and
// December's punches up to `to`, and beside it "reloj.json", a clock state
// holding the active staff as users and those punches as its log. `seed`
// keeps each benchmark's staff its own.
inline std::filesystem::path generatedClockFolder(const std::string& name, int persons, const std::string& to,
                                                  int historyDays, int seed) {
  const std::filesystem::path f = dataRoot() / name;
  if (std::filesystem::exists(f / "listo")) return f;
  std::filesystem::create_directories(f);
  runGenerator({GENDATA_PROGRAM, (f / "trabajo").string(), "--persons", std::to_string(persons), "--from", "2026-12-01",
                "--to", to, "--history-days", std::to_string(historyDays), "--seed", std::to_string(seed), "--force",
                "--admin-password", "banco-de-pruebas", "--clock-state", (f / "reloj.json").string()},
               f);
  return f;
}

// Settings, the C: folder, the component registry and the "USB" sockets
// under `root`, so that nothing a window writes lands in a person's own.
inline void ownFolders(const std::string& root) {
  setenv("VELMORA_CONFIG", (root + "/velmoralite.ini").c_str(), 1);
  setenv("VELMORA_C_ROOT", (root + "/c").c_str(), 1);
  setenv("VELMORA_REGISTRY", (root + "/componentes.ini").c_str(), 1);
  setenv("VELMORA_USB_FOLDER", (root + "/usb").c_str(), 1);
}

} // namespace benchdata
