// A stand-in for the user's shell and for the editor: writes its environment
// to shell.env in the current directory, one variable a line, and, when it
// has arguments, each of them in brackets on a line of standin.args.
#include <fstream>

extern char **environ;

int main(int argc, char **argv) {
    std::ofstream out("shell.env");
    for (char **e = environ; *e; ++e)
        out << *e << '\n';
    if (argc > 1) {
        std::ofstream args("standin.args");
        for (int i = 1; i < argc; ++i)
            args << '[' << argv[i] << "]\n";
    }
    return 0;
}
