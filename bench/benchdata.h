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

// The folder `name` under the data root: `persons` staff with `historyDays`
// of punches before December 2026 and that month's, made by the generator
// unless an earlier run left it whole.
inline std::filesystem::path generatedFolder(const std::string& name, int persons, int historyDays) {
  const std::filesystem::path f = dataRoot() / name;
  if (std::filesystem::exists(f / "listo")) return f;
  std::filesystem::create_directories(f);
  const std::vector<std::string> args = {GENDATA_PROGRAM,  f.string(),     "--persons", std::to_string(persons),
                                         "--from",         "2026-12-01",   "--to",      "2026-12-31",
                                         "--history-days", std::to_string(historyDays), "--seed", "7", "--force",
                                         "--admin-password", "banco-de-pruebas"};
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, GENDATA_PROGRAM, nullptr, nullptr, argv.data(), environ) != 0) {
    std::cerr << "no se pudo ejecutar " << GENDATA_PROGRAM << "\n";
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "el generador fallo para " << f << "\n";
    std::exit(1);
  }
  std::ofstream(f / "listo") << "ok\n";
  return f;
}

} // namespace benchdata
