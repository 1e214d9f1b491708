// The run's scanner: one input file per run, its names in the process-wide
// symbol table, its complaints as numbered messages.

#include "fitter/core/messages/msgsys.h"
#include "fitter/core/scanner/scanner.h"

namespace vosk {

Scanner &inputScanner() {
    static Scanner scanner(
        symbolTable(), [](uint16_t number, uint16_t line) { msgSys().msg(number).putUnsigned(line).apply(endMsg); });
    return scanner;
}

void startScanner(std::FILE *file) {
    inputScanner().start(file);
}
void pushBackChar(int c) {
    inputScanner().pushBackChar(c);
}
int yylex() {
    return inputScanner().nextToken().kind;
}
const char *scannerValue() {
    return inputScanner().value();
}
uint16_t scannerLineNumber() {
    return inputScanner().lineNumber();
}

} // namespace vosk
