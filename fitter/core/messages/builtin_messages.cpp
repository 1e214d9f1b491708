/*
 * Holds the message system's own texts in a compiled-in table, so they can be issued with no
 * message file open. A record's position is its number: builtin(9) takes the tenth entry, and
 * inserting one earlier would renumber the rest.
 */
#include "fitter/core/messages/builtin_messages.h"

#include "fitter/core/messages/msgsys.h"

namespace vosk {

namespace {

// Slot 0 is never issued; it shows the internal-error record like 13.
const BuiltinRecord kBuiltins[kBuiltinSlots] = {
    {SEV_FATAL, "Internal error, aborting"},
    {SEV_ERROR, "Input message file already open"},
    {SEV_FATAL, "Cannot open input message file\t"},
    {SEV_FATAL, "Input message file\thas invalid format"},
    {SEV_FATAL, "Out of memory"},
    {SEV_ERROR, "Logfile already opened"},
    {SEV_FATAL, "Unable to open specified logfile\t"},
    {SEV_FATAL, "Unable to open temporary logfile\t- messages meant for\tgo to standard error"},
    {SEV_FATAL, "Read error on input message file\t"},
    {SEV_FATAL, "Read error for message #\t"},
    {SEV_FATAL, "No input message file open"},
    {SEV_FATAL, "Invalid message number:\t"},
    {SEV_FATAL, "Invalid internal message number:\t"},
    {SEV_FATAL, "Internal error, aborting"},
    {SEV_FATAL, "Internal error, aborting"},
};

} // namespace

const BuiltinRecord &builtinRecord(uint16_t number) {
    // Keeps the index inside the table: 15 or 200 gives slot 14, the last. beginMessage turns such
    // numbers into built-in 12 before calling here.
    if (number == 13 || number >= kBuiltinSlots)
        number = 14;
    return kBuiltins[number];
}

} // namespace vosk
