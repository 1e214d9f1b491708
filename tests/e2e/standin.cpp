// A stand-in for a program of the chain or an outside tool, for the
// end-to-end cases. Each run appends "NAME[arg][arg]...\n" to standin.log in
// the work directory (NAME is its own file name; " SIGINT-IGNORED" follows
// when it started with SIGINT ignored) and then does what its line in
// standin.plan says. A plan line is "NAME ACTION...": the k-th run of NAME
// takes the k-th line for NAME (the last one when there are fewer). Actions:
//   kill-parent        send SIGINT to the parent, then go on with the rest
//   next PATH ARG...   name PATH with the words ARG in the hand-off area
//   end                name "<end>"
//   quit               end without naming anything
//   log TEXT           write TEXT and a line end to the file after -log
//                      (after -lis when there is one)
//   exec N             run its own argument N with the arguments after it
#include "common/handoff/handoff_writer.h"
#include "platform/text.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

} // namespace

int main(int argc, char **argv) {
    std::string name = argv[0];
    name = name.substr(name.find_last_of('/') + 1);
    std::vector<std::string> args(argv + 1, argv + argc);

    int earlier = 0;
    {
        std::ifstream log("standin.log");
        for (std::string line; std::getline(log, line);)
            earlier += line.rfind(name, 0) == 0 &&
                       (line.size() == name.size() || line[name.size()] == '[' || line[name.size()] == ' ');
    }
    {
        struct sigaction old = {};
        sigaction(SIGINT, nullptr, &old);
        std::ofstream log("standin.log", std::ios::app);
        log << name;
        for (const auto &a : args)
            log << '[' << a << ']';
        log << (old.sa_handler == SIG_IGN ? " SIGINT-IGNORED" : "") << '\n';
    }

    std::string plan;
    int seen = 0;
    std::ifstream planFile("standin.plan");
    for (std::string line; std::getline(planFile, line);) {
        auto w = words(line);
        if (!w.empty() && vosk::equalsNoCase(w[0], name) && seen++ <= earlier)
            plan = line.substr(line.find(w[0]) + w[0].size());
    }
    auto w = words(plan);
    size_t at = 0;
    if (at < w.size() && w[at] == "kill-parent") {
        kill(getppid(), SIGINT);
        ++at;
    }
    if (at >= w.size() || w[at] == "quit")
        return 0;
    if (w[at] == "end")
        vosk::spawnWithOverlay(0, "<end>", {});
    if (w[at] == "next" && at + 1 < w.size())
        vosk::spawnWithOverlay(0, w[at + 1], std::vector<std::string>(w.begin() + at + 2, w.end()));
    if (w[at] == "log") {
        std::string target;
        for (size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "-lis" || (args[i] == "-log" && target.empty()))
                target = args[i + 1];
        size_t text = plan.find("log") + 4;
        std::ofstream(target, std::ios::app) << (text < plan.size() ? plan.substr(text) : "") << '\n';
        return 0;
    }
    if (w[at] == "exec" && at + 1 < w.size()) {
        size_t n = std::stoul(w[at + 1]);
        if (n >= 1 && n < size_t(argc)) {
            execv(argv[n], argv + n);
            return 127;
        }
    }
    return 2;
}
