// Translation time of the report's stored statements.
//
// Prints `name value unit` lines:
//   translate_us_largest  median time to translate the longest stored statement, microseconds
//   translate_us_all      median time to translate every stored statement once, microseconds
// The statements are read from the folder given as the first argument, by default the report's
// own sql/ folder in the source tree.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "db/oracle/translate.h"

namespace {

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Median over `rounds` rounds of the time of `work`, in microseconds per call.
template <typename Work>
double median_us(int rounds, int calls_per_round, Work&& work) {
    std::vector<double> samples;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls_per_round; ++i) work();
        const auto end = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::micro>(end - start).count() /
                          calls_per_round);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path dir = argc > 1 ? argv[1] : SHIPMAP_REPORT_SQL_DIR;
    std::vector<std::string> texts;
    std::string largest;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".sql") continue;
        texts.push_back(read_file(entry.path()));
        if (texts.back().size() > largest.size()) largest = texts.back();
    }
    if (texts.empty()) {
        std::fprintf(stderr, "no .sql files in %s\n", dir.c_str());
        return 1;
    }
    std::size_t sink = 0;
    try {
        const double one =
            median_us(21, 200, [&] { sink += shipmap::db::oracle::translate(largest).sql.size(); });
        const double all = median_us(21, 50, [&] {
            for (const auto& t : texts) sink += shipmap::db::oracle::translate(t).sql.size();
        });
        std::printf("translate_us_largest %.1f us\n", one);
        std::printf("translate_us_all %.1f us\n", all);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return sink == 0 ? 1 : 0;
}
