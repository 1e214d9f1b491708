// A stand-in for the user's shell: writes its environment to shell.env in
// the current directory, one variable a line, and ends.
#include <fstream>

extern char **environ;

int main() {
    std::ofstream out("shell.env");
    for (char **e = environ; *e; ++e)
        out << *e << '\n';
    return 0;
}
