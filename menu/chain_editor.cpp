// The JTAG chain file's editor: the entries walked through in a form and
// saved on Q, the old text kept as comments.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <optional>

#include "menu/shell.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/program_lookup.h"
#include "platform/text.h"
#include "platform/tui/keys.h"

namespace vosk::menu {

using namespace tui;

namespace {

constexpr const char *kTooMany = "Entries exceed maximum allowed! Press any key to continue";
// Indexed by mode in editChainFile, so the order must match the numbers assigned there, 0 for
// waiting to 6 for updated. All texts are nine characters wide so that a new one fully covers the
// one before.
constexpr const char *kModes[] = {"<WAITING>", "UPDATING ", "NEW      ", "<DELETED>",
                                  "<ABORTED>", "<ADDED>  ", "<UPDATED>"};

// The CP437 codes of the up, down, right and left arrows.
std::string arrows() {
    return "\x18\x19\x1A\x1B";
}
std::string upDown() {
    return "\x18\x19";
}

// %e pads the day with a blank, so day 5 takes two columns like day 15 and the text keeps its 24
// characters.
std::string date24() {
    std::tm tm = localTime(now());
    char text[32];
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &tm);
    return text;
}

// Drops blanks inside the text as well as at its ends, since a blank would end a file name in the
// chain line.
std::string noBlanks(const std::string &s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t')
            out += c;
    return out;
}

// The editing buffers of one entry, bound to the form's fields.
struct EditBuffers {
    // The form's fields hold pointers to these strings, so the buffers must outlive the form. The
    // one-character settings are kept as strings for the same reason.
    std::string description, partName, instruction, registerLength, jedecFile, resultFile, optionsFlag, fuse1, fuse2,
        pinState;
    void load(const ChainEntry &e) {
        description = e.description;
        partName = e.partName;
        instruction = e.instruction;
        registerLength = std::string(1, e.registerLength);
        jedecFile = e.jedecFile;
        resultFile = e.resultFile;
        optionsFlag = std::string(1, e.options);
        fuse1 = std::string(1, e.fuse1);
        fuse2 = std::string(1, e.fuse2);
        pinState = std::string(1, e.pinState);
    }
    // A field left empty falls back to the same default as ChainEntry has. The deleted mark is not
    // part of the buffers and comes out false, so a caller replacing an entry has to carry it
    // over.
    ChainEntry entry() const {
        auto first = [](const std::string &s, char d) { return s.empty() ? d : s[0]; };
        ChainEntry e;
        e.description = description;
        e.partName = partName;
        e.instruction = instruction;
        e.registerLength = first(registerLength, '6');
        e.jedecFile = jedecFile;
        e.resultFile = resultFile;
        e.options = first(optionsFlag, 'N');
        e.fuse1 = first(fuse1, 'N');
        e.fuse2 = first(fuse2, 'N');
        e.pinState = first(pinState, 'Z');
        return e;
    }
};

} // namespace

namespace {

// The pattern "*.out" stands for a result name not chosen yet; the JEDEC field's check replaces it
// with a name made from the JEDEC file.
ChainEntry newEntry() {
    ChainEntry e;
    e.resultFile = "*.out";
    return e;
}

// Compares without regard to case, and text that matches no instruction counts as 'n', the bypass.
char letterOf(const std::string &instruction) {
    for (const auto &[letter, text] : chainInstructions())
        if (equalsNoCase(text, instruction))
            return letter;
    return 'n';
}

bool needsJedec(const std::string &instruction) {
    char letter = letterOf(instruction);
    return letter == 'p' || letter == 'v' || letter == 'r';
}

} // namespace

// Returns 1 only when the file was written. When the old file has an overlong line, a usable
// backup name is settled with the user first, and giving up there leaves the old file untouched.
int Shell::saveChainFile(const std::vector<ChainEntry> &list, const std::string &path) {
    auto host = dosToHostPath(path);
    // An empty list ends here without touching the file. A list whose entries are all marked
    // deleted is not empty and is still written.
    if (list.empty() || !host)
        return 0;
    std::string backup;
    std::optional<std::string> backupHost;
    if (hasLongChainLine(*host)) {
        // The old file will be kept under a backup name that can be used.
        backup = replaceExtension(path, ".@#@");
        Window box(WindowSpec(9, 3, 5, 50, Border::Double, 21));
        box.show(kit().screen());
        box.write(0, 1, "Warning: Your chain file may be invalid...");
        box.write(1, 1, "The original file has been saved as");
        box.write(2, 1, "'" + backup + "' if recovery is necessary.");
        askOnStatusLine(true, "Press any key to continue", 5);
        box.remove();
        // Repeats until fileCheck accepts the backup name; each refusal lets the user edit it, and
        // leaving the prompt cancels the save.
        while (!fileCheck(backup, "r", false, 2))
            if (!fileNamePrompt(backup, 13, 4, 3))
                return 0; // the old file stays as it is
        backupHost = dosToHostPath(backup);
        if (!backupHost)
            return 0;
    }
    // The backup path stays empty when no overlong line was found, as writeChainFile uses it only
    // for such a file.
    ChainWrite w = writeChainFile(list, *host, date24(), backupHost ? *backupHost : std::string());
    if (!w.written) {
        currentFileName = w.longOldLine && !backup.empty() ? backup : path;
        showStatusMessage(2);
        return 0;
    }
    return 1;
}

// Reads the chain into a list, binds one set of buffers to the form and then takes commands until
// Q. S and C edit the buffers and copy them to the list only on acceptance; D just marks an entry.
// The file is written once, at the end, and the result is that of saveChainFile.
int Shell::editChainFile(const std::string &path) {
    Kit &k = kit();
    MemoryFile *choices = loadChoiceFile(2000, 80);
    auto host = dosToHostPath(path);
    ChainRead read = readChainFile(host ? *host : std::string());
    std::vector<ChainEntry> list = std::move(read.entries);
    int mode = read.opened ? 0 : 2; // a new file
    if (read.exceeded)
        askOnStatusLine(true, kTooMany, 5);
    EditBuffers b;
    // current counts from 1, with 0 for no entry, so the list index is current - 1. total is the
    // number shown, which runs one ahead of the list while an entry is being created.
    int total = int(list.size()), current = 0;
    if (!list.empty()) {
        b.load(list[0]);
        current = 1;
    } else {
        b.load(newEntry());
    }

    Form form;
    // 80 - 66 is 14, which is below 33, so the second argument is 14.
    form.window.define(WindowSpec(8, 80 - 66 < 33 ? 80 - 66 : 33, 14, 66, Border::Double, 3, "JTAG CHAIN FILE EDITOR"));
    form.addText(1, 2, "File:");
    form.addText(1, 8, path);
    form.addText(2, 2, "Mode:");
    form.addText(1, 44, "Current:");
    form.addText(2, 44, "Total:");
    std::string fileHint = std::string("Enter file name, <") + arrows() + "> move cursor, <F10> form ok, <Esc> abort";
    // Adds a prompt at column 2 and its field at column 44, and returns the field so that the
    // caller can attach choices or a check. References and pointers to fields are used after
    // further fields are added, so the form must not move its fields.
    auto text = [&](int row, const char *prompt, std::string *bound, int width, const std::string &hint) -> Field & {
        form.addText(row, 2, prompt);
        Field &f = form.addField(row, 44, std::string(size_t(width), 'X'), bound, 1024);
        f.prompt = hint;
        f.help = "000";
        return f;
    };
    text(4, "Design description (optional):", &b.description, 19,
         std::string("Enter full name, <") + arrows() + "> move cursor, <F10> form ok, <Esc> abort");
    Field &part = text(5, "Part name:", &b.partName, 14,
                       " <" + upDown() + "> move cursor, <F2> choice, <F10> form ok, <Esc> abort");
    part.choices = choices;
    part.choiceKey = "*JTAG_DEV";
    Field &instr = text(6, "Instruction code:", &b.instruction, 14,
                        "Protected: <" + upDown() + "> move cursor, <F2> choice, <F10> form ok, <Esc> abort");
    instr.maxLength = 0;
    instr.protect = true;
    instr.choices = choices;
    instr.choiceKey = "*JCHAIN2";
    // A part that is not a JTAG device can only be bypassed. "Bypass mode" is the one instruction
    // that starts with B, so the first letter is enough to tell.
    instr.check = [&, this] {
        std::string t = k.currentField()->trimmedText();
        if (isJtagDevice(b.partName) || (!t.empty() && t[0] == 'B'))
            return 1;
        showStatusMessage(61);
        return 0;
    };
    form.addText(7, 2, "No. of bits in instruction register:");
    Field &bits = form.addField(7, 44, "X", &b.registerLength, 1);
    bits.help = "000";
    bits.prompt = "Enter a number from 0 to 9, <" + upDown() + "> move cursor, <F10> form ok, <Esc> abort";
    // Takes exactly one digit, as the entry keeps the length in a single character and
    // parseChainLine reads a single digit.
    bits.check = [&, this] {
        std::string t = k.currentField()->trimmedText();
        if (t.size() == 1 && std::isdigit(static_cast<unsigned char>(t[0])))
            return 1;
        showStatusMessage(62);
        return 0;
    };
    // The JEDEC check is built before the result field exists. It captures this pointer by
    // reference and so sees the value set further down; until then the null test guards it.
    Field *resultField = nullptr;
    Field &jedec = text(8, "JEDEC file for the specified operation:", &b.jedecFile, 14, fileHint);
    jedec.check = [&, this] {
        Field &f = *k.currentField();
        std::string t = f.trimmedText();
        bool readDevice = letterOf(b.instruction) == 'r';
        // A blank name is refused only for the program, verify and read instructions; the others
        // can do without a JEDEC file.
        if (t.find_first_not_of(" \t") == std::string::npos) {
            if (needsJedec(b.instruction)) {
                showStatusMessage(60);
                return 0;
            }
            return 1;
        }
        // A slash opens the options part of a chain line, so it is kept out of file names.
        if (t.find('/') != std::string::npos) {
            showStatusMessage(63);
            return 0;
        }
        t = noBlanks(t);
        // A name with a wildcard goes through the picker, which puts the chosen name in t. Leaving
        // the picker fails the check and keeps the cursor in the field.
        if (t.find('*') != std::string::npos) {
            if (!filePicker(t, 18, 50, false))
                return 0;
            if (readDevice && !fileCheck(t, "r", true, 2))
                return 0;
        } else if (!fileCheck(t, "r", true, readDevice ? 2 : 0)) {
            return 0;
        }
        k.setFieldText(f, t);
        b.jedecFile = t;
        // Only the untouched pattern is replaced: "cnt.jed" turns "*.out" into "cnt.out", while a
        // name typed by the user stays. The buffer and the field are both set so that they agree.
        if (resultField && noBlanks(resultField->trimmedText()) == "*.out") {
            b.resultFile = replaceExtension(t, ".out");
            k.setFieldText(*resultField, b.resultFile);
        }
        return 1;
    };
    Field &result = text(9, "Programming result file:", &b.resultFile, 14, fileHint);
    resultField = &result;
    // Unlike the JEDEC check, this one neither refuses an empty name nor calls fileCheck. Whether
    // an empty result will do depends on the instruction and is decided once the whole form is
    // accepted.
    result.check = [&, this] {
        Field &f = *k.currentField();
        std::string t = noBlanks(f.trimmedText());
        if (t.find('/') != std::string::npos) {
            showStatusMessage(63);
            return 0;
        }
        if (t.find('*') != std::string::npos) {
            if (!filePicker(t, 20, 45, false))
                return 0;
            k.setFieldText(f, t);
        }
        return 1;
    };
    form.addText(10, 2, "Specify Manufacturer option:");
    Field &options = form.addField(10, 44, "!", &b.optionsFlag, 1);
    options.help = "000";
    options.prompt = std::string("Enter Y/N, <") + upDown() + "> move cursor, <F10> form ok, <Esc> abort";
    // Y opens a second form for the fuses and the pin state, bound to the same buffers. The check
    // passes however that form is left.
    options.check = [&] {
        if (k.currentField()->trimmedText() != "Y")
            return 1;
        Form mfr;
        mfr.window.define(WindowSpec(14, 26, 5, 50, Border::Double, 3));
        const char *prompts[] = {"Turn on program security fuse 1?", "Turn on program security fuse 2?",
                                 "Set the IO pins to be:"};
        std::string *bound[] = {&b.fuse1, &b.fuse2, &b.pinState};
        for (int i = 0; i < 3; ++i) {
            mfr.addText(i, 2, prompts[i]);
            Field &f = mfr.addField(i, 38, "!", bound[i], 1);
            f.help = "000";
            f.prompt = std::string("Enter Y/N, <") + upDown() + "> move cursor, <F10> form ok, <Esc> abort";
            if (i == 2) {
                f.protect = true;
                f.choices = choices;
                f.choiceKey = "*JCHAIN3";
                f.prompt = "Protected: <" + upDown() + "> move cursor, <F2> choice, <F10> form ok, <Esc> abort";
            }
        }
        // The nested form runs inside a check of the outer one, whose checks rely on the kit's
        // current field. The outer form is put back as current before mfr goes out of scope.
        Form *saved = k.currentForm;
        k.fm_up(mfr);
        k.formRead(0, mfr, true);
        k.formDown(mfr);
        k.currentForm = saved;
        return 1;
    };

    // Pads to two columns so that "9 " wipes out both digits of an earlier "10". Two are enough
    // for the limit of 99 entries.
    auto number = [](int n) { return n < 10 ? std::to_string(n) + " " : std::to_string(n); };
    auto showState = [&] {
        form.window.write(2, 8, kModes[mode]);
        form.window.write(1, 53, number(current));
        form.window.write(2, 53, number(total));
    };
    // Each question ends in ": :", so its length less 2 is the column of the blank between the
    // colons, where the cursor waits for the answer.
    auto ask = [&](const std::string &question) {
        k.showStatus(question);
        k.statusWindow().placeCursor(0, int(question.size()) - 2);
        k.screen().showCursor(true);
        int key = k.readKey();
        k.screen().showCursor(false);
        k.removeStatus();
        return key;
    };
    auto yes = [](int key) { return key == 'Y' || key == 'y'; };

    k.fm_up(form);
    for (;;) {
        k.formUpdate(form);
        showState();
        int key = ask(list.empty() ? " Select one: (C)reate/(Q)uit ===> : :"
                                   : " Select one: (S)elect/(D)elete/(C)reate/(Q)uit ===> : :");
        // toupper is defined only for character values, so special keys outside 1 to 255 become 0
        // first and then match no command.
        key = std::toupper(key > 0 && key < 256 ? key : 0);
        bool creating = false;
        if (key == 'Q')
            break;
        if (key == 'C') {
            // The reader stops at the same limit, so an entry beyond it would not be read back.
            if (list.size() >= kChainMaxEntries) {
                bellIfEnabled();
                askOnStatusLine(true, kTooMany, 5);
                continue;
            }
            b.load(newEntry());
            // The new entry is counted before it is in the list, so with 3 entries the form shows
            // 4 of 4. An abort sets both numbers back.
            total = int(list.size()) + 1;
            current = total;
            mode = 2;
            creating = true;
        } else if (key == 'D') {
            if (list.empty() || current < 1) {
                bellIfEnabled();
                continue;
            }
            // Deleting only marks the entry. The numbering of the others stays, S can bring it
            // back, and writeChainFile leaves it out.
            ChainEntry &e = list[size_t(current - 1)];
            if (e.deleted) {
                bellIfEnabled();
            } else if (yes(ask("Are you sure you want to delete current entry? (Y/N)===> : :"))) {
                e.deleted = true;
                mode = 3;
            }
            continue;
        } else if (key == 'S') {
            if (list.empty()) {
                bellIfEnabled();
                continue;
            }
            Form pick;
            pick.window.define(WindowSpec(8, 56, 3, 15, Border::Double, 3));
            pick.addText(0, 1, "Current:");
            std::string chosen = number(current);
            Field &f = pick.addField(0, 10, "99", &chosen, 2);
            f.help = "000";
            f.prompt = hintText(10);
            Form *saved = k.currentForm;
            k.fm_up(pick);
            int read = k.formRead(0, pick, false);
            k.formDown(pick);
            k.currentForm = saved;
            if (read != action::kAccept)
                continue;
            // Text that is not a number gives 0 and is caught by the range test.
            int n = std::atoi(chosen.c_str());
            if (n < 1 || n > int(list.size())) {
                bellIfEnabled();
                showStatusMessage(64);
                continue;
            }
            current = n;
            // The entry is loaded and drawn before the question about undeleting, so the user sees
            // what is being restored.
            b.load(list[size_t(n - 1)]);
            k.formUpdate(form);
            if (list[size_t(n - 1)].deleted) {
                showState();
                if (!yes(ask("Entry marked as 'deleted'. Undelete it? (Y/N)====> : :")))
                    continue;
                list[size_t(n - 1)].deleted = false;
            }
            mode = 1;
        } else {
            if (key == 'D' || key == 'S')
                bellIfEnabled();
            continue;
        }
        k.formUpdate(form);
        showState();
        // The field the form starts at, counted from 0 in the order added: 4 is the JEDEC file and
        // 5 the result file. A failed test below restarts the form there.
        int start = 0;
        for (;;) {
            int read = k.formRead(start, form, true);
            if (read != action::kAccept) {
                if (creating) {
                    total = int(list.size());
                    current = total;
                }
                mode = 4;
                // The aborted edits live only in the buffers, so loading the list's entry again
                // discards them.
                if (!creating && current >= 1)
                    b.load(list[size_t(current - 1)]);
                break;
            }
            ChainEntry e = b.entry();
            bool emptyJedec = noBlanks(e.jedecFile).empty();
            char letter = letterOf(e.instruction);
            // Repeats the JEDEC field's test because the instruction may have been changed after
            // that field was checked.
            if (emptyJedec && needsJedec(e.instruction)) {
                showStatusMessage(60);
                start = 4;
                continue;
            }
            // Reading the user code or the JTAG ID needs at least one of the two file names.
            if (emptyJedec && (letter == 'u' || letter == 'm') && noBlanks(e.resultFile).empty()) {
                showStatusMessage(60);
                start = 5;
                continue;
            }
            if (creating) {
                list.push_back(e);
                mode = 5;
            } else {
                // entry() yields an entry not marked deleted, so the mark in the list is carried
                // over.
                e.deleted = list[size_t(current - 1)].deleted;
                list[size_t(current - 1)] = e;
                mode = 6;
            }
            break;
        }
    }
    k.formDown(form);
    // Q saves even when nothing was edited, and then too the old lines become comments above a
    // fresh set of entries.
    return saveChainFile(list, path);
}

} // namespace vosk::menu
