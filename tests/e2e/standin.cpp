// A stand-in for a program of the chain or an outside tool, for the
// end-to-end cases. Each run appends "NAME[arg][arg]...\n" to standin.log in
// the work directory (NAME is its own file name; " SIGINT-IGNORED" follows
// when it started with SIGINT ignored) and then does what its line in
// standin.plan says. A plan line is "NAME ACTION ;; ACTION...": the k-th run
// of NAME takes the k-th line for NAME (the last one when there are fewer).
// Actions, run in order until one ends the program:
//   kill-parent [TERM] send SIGINT (or SIGTERM) to the parent
//   next PATH ARG...   name PATH with the words ARG in the hand-off area
//   end                name "<end>"
//   quit               end without naming anything
//   log TEXT           append TEXT and a line end to the file after -log
//                      (after -lis when there is one)
//   write FILE TEXT    append TEXT and a line end to FILE
//   exec N             run its own argument N with the arguments after it
//   cd DIR             change the current directory
//   sleep MS           wait MS milliseconds
#include "common/handoff/handoff_writer.h"
#include "platform/text.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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
    // Actions run in order, separated by " ;; ".
    for (size_t from = 0; from <= plan.size();) {
        size_t cut = plan.find(" ;; ", from);
        std::string action = plan.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
        from = cut == std::string::npos ? plan.size() + 1 : cut + 4;
        auto w = words(action);
        if (w.empty())
            continue;
        // The text after the action word and its first argument.
        auto textAfter = [&](size_t skip) {
            size_t at = action.find(w[0]) + w[0].size() + 1;
            for (size_t i = 1; i <= skip && i < w.size(); ++i)
                at = action.find(w[i], at) + w[i].size() + 1;
            return at < action.size() ? action.substr(at) : std::string();
        };
        if (w[0] == "kill-parent") {
            kill(getppid(), w.size() > 1 && w[1] == "TERM" ? SIGTERM : SIGINT);
        } else if (w[0] == "quit") {
            return 0;
        } else if (w[0] == "end") {
            vosk::spawnWithOverlay(0, "<end>", {});
        } else if (w[0] == "next" && w.size() > 1) {
            vosk::spawnWithOverlay(0, w[1], std::vector<std::string>(w.begin() + 2, w.end()));
        } else if (w[0] == "log") {
            std::string target;
            for (size_t i = 0; i + 1 < args.size(); ++i)
                if (args[i] == "-lis" || (args[i] == "-log" && target.empty()))
                    target = args[i + 1];
            std::ofstream(target, std::ios::app) << textAfter(0) << '\n';
        } else if (w[0] == "write" && w.size() > 1) {
            std::ofstream(w[1], std::ios::app) << textAfter(1) << '\n';
        } else if (w[0] == "cd" && w.size() > 1) {
            if (chdir(w[1].c_str()) != 0)
                return 3;
        } else if (w[0] == "sleep" && w.size() > 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(w[1])));
        } else if (w[0] == "exec" && w.size() > 1) {
            size_t n = std::stoul(w[1]);
            if (n >= 1 && n < size_t(argc)) {
                execv(argv[n], argv + n);
                return 127;
            }
        } else {
            return 2;
        }
    }
    return 0;
}
