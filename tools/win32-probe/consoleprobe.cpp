// A console program for the Windows build chain: std::thread and std::mutex need the posix thread
// model, standard output must reach the caller under Wine, and the exit status is the argument.
//   win32console [STATUS]
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

int main(int argc, char* argv[]) {
  std::mutex mutex;
  int total = 0;
  std::vector<std::thread> threads;
  for (int i = 1; i <= 4; ++i) {
    threads.emplace_back([&mutex, &total, i] {
      std::lock_guard<std::mutex> lock(mutex);
      total += i;
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::printf("threads: %d\n", total);
  return argc > 1 ? std::atoi(argv[1]) : 0;
}
