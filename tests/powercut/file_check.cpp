// Judges the files of the power-cut stage against the bytes they had
// before the run (the folder OLD, a copy of the workload as it was laid:
// every NAME.txt in it is converted by the run; other files there, older
// backups, are not checked themselves).
//
//   file_check cut OLD DIR STATE    after a cut: is any file's old content
//                                   gone? Writes each file's state to STATE.
//   file_check rerun OLD DIR STATE  after a second run over the recovered
//                                   folder: is every file converted from its
//                                   old bytes, with those bytes in its backup?
//
// A file's backup is STEM.BAK (its name without the extension, plus .BAK);
// a copy being made or kept for the rewrite, the file's journal, is
// NAME.~NN (the file's whole name, then two digits).
// Converted bytes are the old ones up to the first Ctrl-Z (0x1A), each LF
// without a CR before it preceded by one. Prints one line for each file
// that fails and a summary; exits 1 when any file fails.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::optional<std::string> Contents(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error)))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Converted(const std::string& old) {
    std::string result;
    result.reserve(old.size() + old.size() / 8);
    for (std::size_t i = 0; i < old.size() && old[i] != '\x1a'; ++i) {
        if (old[i] == '\n' && (i == 0 || old[i - 1] != '\r'))
            result += '\r';
        result += old[i];
    }
    return result;
}

std::string StemOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The journals NAME.~NN of the file `stem` names, in name order.
std::vector<fs::path> TemporariesOf(const fs::path& dir, const std::string& stem) {
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == stem.size() + 4 && name.compare(0, stem.size(), stem) == 0 &&
            name.compare(stem.size(), 2, ".~") == 0 && std::isdigit(name[stem.size() + 2]) &&
            std::isdigit(name[stem.size() + 3]))
            found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

struct Workload {
    std::string name;
    std::string old;
    std::string converted;
};

std::vector<Workload> ReadWorkload(const fs::path& oldDir) {
    std::vector<Workload> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(oldDir)) {
        if (entry.path().extension() != ".txt")
            continue;
        const std::string old = Contents(entry.path()).value_or("");
        files.push_back({entry.path().filename().string(), old, Converted(old)});
    }
    std::sort(files.begin(), files.end(),
              [](const Workload& a, const Workload& b) { return a.name < b.name; });
    return files;
}

// The file's state at the cut, as the rerun check needs it.
enum class State { Old, Converted, Torn, Lost };

const char* NameOf(State state) {
    switch (state) {
    case State::Old:
        return "old";
    case State::Converted:
        return "converted";
    case State::Torn:
        return "torn";
    case State::Lost:
        return "lost";
    }
    return "?";
}

std::string Describe(const std::optional<std::string>& bytes, const Workload& file) {
    if (!bytes)
        return "missing";
    if (*bytes == file.old)
        return "old bytes";
    if (*bytes == file.converted)
        return "converted";
    std::string told =
        std::to_string(bytes->size()) + " bytes, neither its old nor its converted ones";
    const std::size_t nonZero = bytes->find_last_not_of('\0') + 1;
    if (nonZero < bytes->size())
        told += " (NUL bytes from " + std::to_string(nonZero) + " on)";
    return told;
}

int CheckCut(const fs::path& oldDir, const fs::path& dir, const char* statePath) {
    std::map<State, int> counts;
    std::ofstream states(statePath);
    for (const Workload& file : ReadWorkload(oldDir)) {
        const std::string stem = StemOf(file.name);
        const std::optional<std::string> now = Contents(dir / file.name);
        const std::optional<std::string> backup = Contents(dir / (stem + ".BAK"));
        bool oldKept = backup == file.old;
        for (const fs::path& temporary : TemporariesOf(dir, file.name))
            oldKept = oldKept || Contents(temporary) == file.old;

        // A file whose conversion changes nothing counts as converted.
        State state = State::Lost;
        if (now == file.converted && oldKept)
            state = State::Converted;
        else if (now == file.old)
            state = State::Old;
        else if (oldKept)
            state = State::Torn;
        ++counts[state];
        states << file.name << ' ' << NameOf(state) << '\n';
        if (state == State::Lost)
            std::printf("  lost %s: the file is %s, %s.BAK is %s, and no %s.~NN holds its old "
                        "bytes\n",
                        file.name.c_str(), Describe(now, file).c_str(), stem.c_str(),
                        Describe(backup, file).c_str(), file.name.c_str());
    }
    std::printf("  %d old, %d converted, %d torn with the old bytes in a backup, %d lost\n",
                counts[State::Old], counts[State::Converted], counts[State::Torn],
                counts[State::Lost]);
    return counts[State::Lost] == 0 && states.good() ? 0 : 1;
}

std::map<std::string, std::string> ReadStates(const char* statePath) {
    std::map<std::string, std::string> states;
    std::ifstream in(statePath);
    std::string name, state;
    while (in >> name >> state)
        states[name] = state;
    return states;
}

// A file already converted at the cut is converted again by the second
// run, which backs up what it finds: its converted bytes. Any other file
// must have been given its old bytes back first, and so has them in its
// backup.
int CheckRerun(const fs::path& oldDir, const fs::path& dir, const char* statePath) {
    const std::map<std::string, std::string> states = ReadStates(statePath);
    int right = 0, wrong = 0;
    for (const Workload& file : ReadWorkload(oldDir)) {
        const std::string stem = StemOf(file.name);
        const std::optional<std::string> now = Contents(dir / file.name);
        const std::optional<std::string> backup = Contents(dir / (stem + ".BAK"));
        const auto state = states.find(file.name);
        const bool wasConverted = state != states.end() && state->second == "converted";
        const bool backupRight = backup == file.old || (wasConverted && backup == file.converted);
        if (now == file.converted && backupRight) {
            ++right;
            continue;
        }
        ++wrong;
        std::string keptIn;
        for (const fs::path& temporary : TemporariesOf(dir, file.name))
            if (Contents(temporary) == file.old)
                keptIn += ", " + temporary.filename().string() + " holds its old bytes";
        std::printf("  not recovered %s (%s at the cut): the file is %s, %s.BAK is %s%s\n",
                    file.name.c_str(), state == states.end() ? "?" : state->second.c_str(),
                    Describe(now, file).c_str(), stem.c_str(), Describe(backup, file).c_str(),
                    keptIn.c_str());
    }
    std::printf("  %d recovered and converted, %d not\n", right, wrong);
    return wrong == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "cut")
        return CheckCut(argv[2], argv[3], argv[4]);
    if (argc == 5 && std::string(argv[1]) == "rerun")
        return CheckRerun(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: file_check cut|rerun OLD DIR STATE\n");
    return 2;
}
