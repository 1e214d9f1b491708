// Test support: a JEDEC fuse-map reader of the tests' own. It splits the
// transmission between STX and ETX into fields at '*', requires the L
// fields to cover fuses 0 to QF - 1 exactly once, and recomputes the fuse
// checksum (C) and the transmission checksum behind ETX. Header-only.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vosk::test {

// Every field but error means something only when error is empty: a failed check returns at once,
// with whatever had been filled in up to then.
struct JedecContents {
    std::string error; // empty when the file is sound
    uint32_t qf = 0;
    std::vector<uint8_t> fuses;      // 0 or 1 per fuse
    std::vector<std::string> fields; // every field between STX and ETX, leading white space removed
    std::string uField, eField, cField;
};

// Takes the text of the file, not its path. The checks run from the outside in (line ends,
// framing, transmission sum, fields, fuse coverage, fuse sum), and the first failure ends the
// reading.
inline JedecContents readJedecText(const std::string &file) {
    JedecContents r;
    auto fail = [&](const std::string &why) {
        r.error = why;
        return r;
    };
    for (size_t i = 0; i < file.size(); ++i)
        if (file[i] == '\n' && (i == 0 || file[i - 1] != '\r'))
            return fail("a line ends without CR LF");
    const size_t stx = file.find('\x02'), etx = file.find('\x03');
    if (stx == std::string::npos || etx == std::string::npos || etx < stx)
        return fail("no STX ... ETX");
    if (file.find('\x02', stx + 1) != std::string::npos || file.find('\x03', etx + 1) != std::string::npos)
        return fail("more than one STX or ETX");
    // The sum takes in STX and ETX themselves, keeps the low seven bits of each byte and wraps at
    // 16 bits. STX, "A*", ETX gives 2 + 65 + 42 + 3 = 112, written 0070.
    uint16_t sum = 0;
    for (size_t i = stx; i <= etx; ++i)
        sum = uint16_t(sum + (static_cast<unsigned char>(file[i]) & 0x7F));
    // Behind ETX come exactly four digits, CR LF and the end of the file. The size is tested
    // first, so that substr() is not asked for a position past the end.
    if (file.size() < etx + 7 || file.substr(etx + 5, 2) != "\r\n" || file.size() != etx + 7)
        return fail("transmission checksum line malformed");
    if (std::stoul(file.substr(etx + 1, 4), nullptr, 16) != sum)
        return fail("transmission checksum wrong");

    const std::string body = file.substr(stx + 1, etx - stx - 1);
    size_t at = 0;
    std::vector<uint8_t> seen;
    // The loop leaves at just behind the last '*', so the test after it sees only the unterminated
    // rest.
    for (size_t star; (star = body.find('*', at)) != std::string::npos; at = star + 1) {
        std::string f = body.substr(at, star - at);
        const size_t first = f.find_first_not_of(" \r\n");
        f = first == std::string::npos ? "" : f.substr(first);
        r.fields.push_back(f);
    }
    if (body.find_first_not_of(" \r\n", at) != std::string::npos)
        return fail("text after the last field");
    if (r.fields.empty())
        return fail("no fields");
    // Field 0 is the text ahead of the first '*'; it is kept in fields but not interpreted.
    for (size_t i = 1; i < r.fields.size(); ++i) {
        const std::string &f = r.fields[i];
        if (f.empty())
            return fail("empty field");
        switch (f[0]) {
        // QF has to come before the L fields: until then qf is 0 and the first fuse state is
        // refused as beyond it.
        case 'Q':
            if (f.size() > 1 && f[1] == 'F') {
                r.qf = uint32_t(std::stoul(f.substr(2)));
                r.fuses.assign(r.qf, 0);
                seen.assign(r.qf, 0);
            }
            break;
        case 'L': {
            size_t p = 1;
            uint32_t n = 0;
            while (p < f.size() && std::isdigit(static_cast<unsigned char>(f[p])))
                n = n * 10 + uint32_t(f[p++] - '0');
            // p counts the letter too, so five digits bring it to 6. "L00000 101" sets fuses 0 and
            // 2 and clears fuse 1; without the blank, the states would be read as part of the
            // number.
            if (p < 6)
                return fail("fuse number of fewer than five digits: " + f.substr(0, 12));
            for (; p < f.size(); ++p) {
                const char c = f[p];
                if (c == ' ' || c == '\r' || c == '\n')
                    continue;
                if ((c != '0' && c != '1') || n >= r.qf)
                    return fail("bad fuse or fuse beyond QF in " + f.substr(0, 12));
                // The range test above must come first, since n indexes both seen and fuses.
                if (seen[n]++)
                    return fail("fuse " + std::to_string(n) + " given twice");
                r.fuses[n++] = uint8_t(c - '0');
            }
            break;
        }
        case 'C':
            r.cField = f;
            break;
        case 'U':
            r.uField = f;
            break;
        case 'E':
            r.eField = f;
            break;
        case 'N': // NOTE
        case 'G':
        case 'F':
            break;
        default:
            return fail("unknown field " + f.substr(0, 12));
        }
    }
    for (uint32_t f = 0; f < r.qf; ++f)
        if (!seen[f])
            return fail("fuse " + std::to_string(f) + " not given");
    uint16_t c = 0;
    // Eight fuses make a byte, the lowest-numbered in bit 0, and a short last byte is filled up
    // with zeros. With QF 10 and fuses 0, 1 and 9 set, the bytes are 3 and 2 and the field reads
    // C0005.
    for (uint32_t k = 0; 8 * k < r.qf; ++k) {
        unsigned byte = 0;
        for (uint32_t b = 0; b < 8 && 8 * k + b < r.qf; ++b)
            byte |= unsigned(r.fuses[8 * k + b]) << b;
        c = uint16_t(c + byte);
    }
    // Five characters are the letter and four hex digits; a file without a C field fails here too,
    // its cField being empty.
    if (r.cField.size() != 5 || std::stoul(r.cField.substr(1), nullptr, 16) != c)
        return fail("fuse checksum wrong: " + r.cField);
    return r;
}

// jedutil -convert on the file (its output silenced); -1 when the tool
// cannot be run. jedutil reads at most 65536 fuses.
inline int runJedutil(const std::string &jed, const std::string &bin) {
    if (::access("/usr/bin/jedutil", X_OK) != 0)
        return -1;
    const pid_t pid = ::fork();
    // _exit() ends a child whose exec failed without flushing stdio buffers copied from the test
    // process. The caller then sees 127.
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl("/usr/bin/jedutil", "jedutil", "-convert", jed.c_str(), bin.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A tool ended by a signal has no exit status and is reported as 128.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

} // namespace vosk::test
