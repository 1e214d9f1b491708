// Reader of the device description files: one keyword a line followed by its
// values, '#' to the end of the line is a comment.

#include "architecture.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace vosk::devgen {
namespace {

struct Reader {
    std::string path;
    int line = 0;

    [[noreturn]] void fail(const std::string &what) const {
        throw std::runtime_error(path + ":" + std::to_string(line) + ": " + what);
    }

    // stoi stops quietly at the first character it can't use, so the count of used characters is
    // compared with the word's length: "12x" uses 2 of 3 and fails. When stoi throws, as for "abc"
    // or a value too large for int, used is 0 against a length of 3 or more. Zero is accepted
    // here.
    int number(const std::string &word) const {
        size_t used = 0;
        int value = 0;
        try {
            value = std::stoi(word, &used);
        } catch (const std::exception &) {
            used = 0;
        }
        if (used != word.size() || value < 0)
            fail("'" + word + "' is not a number");
        return value;
    }

    bool yesNo(const std::string &word) const {
        if (word == "yes")
            return true;
        if (word != "no")
            fail("expected yes or no, got '" + word + "'");
        return false;
    }
};

} // namespace

// Works in two passes: the loop stores each line's values as they come, in whatever order the
// keywords stand, and the checks after it look at the description as a whole. Whether the values
// agree with each other, such as pin numbers against the package, is left to buildArchitecture().
Description readDescription(const std::string &path) {
    std::ifstream in(path);
    Reader r{path};
    if (!in)
        r.fail("cannot open");
    Description d;
    std::map<std::string, bool> seen;
    for (std::string text; std::getline(in, text);) {
        // Blank and comment lines count too, so the number matches what an editor shows.
        ++r.line;
        if (const size_t hash = text.find('#'); hash != std::string::npos)
            text.erase(hash);
        std::istringstream words(text);
        std::string key;
        if (!(words >> key))
            continue;
        std::vector<std::string> v;
        for (std::string w; words >> w;)
            v.push_back(w);
        // This holds for the list keywords as well: a second "ground" line is an error and doesn't
        // extend the first, so a list must stand on one line.
        if (seen[key])
            r.fail("'" + key + "' given twice");
        seen[key] = true;
        // Returns a reference into v, which lives until the end of this line's turn of the loop.
        auto one = [&]() -> const std::string & {
            if (v.size() != 1)
                r.fail("'" + key + "' takes one value");
            return v[0];
        };
        // A keyword with no values gives an empty list and still counts as seen, which is how a
        // device states that it has no dedicated inputs, for example.
        auto pins = [&]() {
            std::vector<int> out;
            for (const auto &w : v)
                out.push_back(r.number(w));
            return out;
        };
        if (key == "device")
            d.name = one();
        else if (key == "number")
            d.number = r.number(one());
        else if (key == "package") {
            if (v.size() != 2)
                r.fail("'package' takes a name and a pin count");
            d.packageName = v[0];
            d.pins = r.number(v[1]);
        } else if (key == "blocks")
            d.blocks = r.number(one());
        else if (key == "macrocells")
            d.macrocells = r.number(one());
        else if (key == "io_pins")
            d.ioPins = r.number(one());
        else if (key == "input_registers")
            d.inputRegisters = r.yesNo(one());
        else if (key == "csm_lines")
            d.csmLines = r.number(one());
        else if (key == "csm_choices")
            d.csmChoices = r.number(one());
        else if (key == "pt_rows")
            d.ptRows = r.number(one());
        else if (key == "interleaved")
            d.interleaved = r.yesNo(one());
        else if (key == "ground")
            d.ground = pins();
        else if (key == "supply")
            d.supply = pins();
        else if (key == "dedicated")
            d.dedicated = pins();
        else if (key == "clock")
            d.clock = pins();
        else if (key == "control") {
            for (const auto &w : v) {
                // "TDI:14" splits at index 3 into the name TDI and pin 14. Only the first colon
                // splits, so a second one ends up in the number and is refused there.
                const size_t colon = w.find(':');
                if (colon == std::string::npos || colon == 0)
                    r.fail("control pins are written NAME:pin");
                d.control.push_back({w.substr(0, colon), r.number(w.substr(colon + 1))});
            }
        } else
            r.fail("unknown keyword '" + key + "'");
    }
    // "control" is left out on purpose of this list: without it the control pins stay empty and
    // hasJtag() is false.
    for (const char *needed :
         {"device", "number", "package", "blocks", "macrocells", "io_pins", "input_registers", "csm_lines",
          "csm_choices", "pt_rows", "interleaved", "ground", "supply", "dedicated", "clock"})
        if (!seen[needed]) {
            r.line = 0;
            r.fail(std::string("'") + needed + "' missing");
        }
    r.line = 0;
    // The device name becomes a file name in the output directory: a
    // separator or a dot name would put the file somewhere else.
    if (d.name.empty() || d.name == "." || d.name == ".." || d.name.find_first_of("/\\:") != std::string::npos)
        r.fail("device name '" + d.name + "' is no plain file name");
    // No device has none of these.
    const std::pair<const char *, int> counts[] = {
        {"number", d.number},  {"package", d.pins},       {"blocks", d.blocks},          {"macrocells", d.macrocells},
        {"io_pins", d.ioPins}, {"csm_lines", d.csmLines}, {"csm_choices", d.csmChoices}, {"pt_rows", d.ptRows}};
    // number() lets 0 through, but io_pins, for one, is a divisor in buildInputMultiplexers().
    for (const auto &[key, value] : counts)
        if (value <= 0)
            r.fail(std::string("'") + key + "' must be at least 1");
    return d;
}

} // namespace vosk::devgen
