/*
 * Builds the settings table as constant data: three small constexpr helpers turn each row's text,
 * position, kind and default into a SetupKey, and the array collects the rows. The helpers differ
 * only in the two flags they set and in whether they take a default, so a row's choice of helper
 * decides how its key is classed. Nothing here reads or writes settings. Callers index the table
 * by key number, which ties the row order to the SetupKeyId enumeration.
 */
#include "common/settings/setup_keys.h"

namespace vosk {

namespace {

// Short names for the two special kinds, local to this file; a plain number above 1 in the same
// column is a field width.
constexpr uint8_t T = setupKindText;
constexpr uint8_t C = setupKindChar;

// The length is taken from the text, so it can't drift when a key is renamed: "[P_N]" gives 5,
// brackets included.
constexpr SetupKey key(std::string_view text, uint8_t slot, uint8_t offset, uint8_t kind,
                       std::string_view defaultValue) {
    return {text, slot, offset, kind, static_cast<uint8_t>(text.size()), defaultValue, true, false};
}
// The empty default is only a filler here; hasDefault being false is what tells such a key from
// one whose default is an empty text.
constexpr SetupKey noDefault(std::string_view text, uint8_t slot, uint8_t offset, uint8_t kind) {
    return {text, slot, offset, kind, static_cast<uint8_t>(text.size()), {}, false, false};
}
// The file-name keys keep whole names: their widths only lay out the
// record-number form and the forms' fields.
constexpr SetupKey fileName(std::string_view text, uint8_t slot, uint8_t offset, uint8_t kind,
                            std::string_view defaultValue) {
    return {text, slot, offset, kind, static_cast<uint8_t>(text.size()), defaultValue, true, true};
}

} // namespace

// A new row needs its enumerator at the same position and a larger setupKeyCount: surplus rows
// don't compile, but missing ones silently leave zeroed entries at the end. Fields sharing a slot
// must not overlap: in slot 10, [RUN_LOG] takes offsets 0 to 14, so [DOWN_CONFIG] starts at 15.
const std::array<SetupKey, setupKeyCount> setupKeyTable = {{
    noDefault("[VERSION]", 21, 0, T),
    noDefault("[EXE_DIR]", 0, 0, T),
    noDefault("[WORK_DIR]", 1, 0, T),
    noDefault("[ORCAD_EXE]", 2, 0, C),
    key("[MIN_DISK]", 3, 0, 3, "50 "),
    fileName("[EDIT_FILE]", 3, 3, 50, "*.*"),
    key("[MOUSE_TYPE]", 4, 0, C, "3"),
    key("[MOUSE_SPEED]", 4, 1, C, "3"),
    key("[RAM_SIZE]", 4, 2, 4, "500"),
    key("[EQN_1_BPP]", 5, 0, C, "1"),
    key("[EQN_1_EXP]", 5, 1, C, "1"),
    key("[EQN_1_MIN]", 5, 2, C, "1"),
    key("[EQN_1_KESTRA]", 5, 3, C, "1"),
    key("[EQN_1_MORVEL]", 5, 4, C, "1"),
    key("[EQN_1_TRAVIK]", 5, 5, C, "1"),
    key("[EQN_1_BRANEL2]", 5, 6, C, "1"),
    noDefault("[DESIGN_FILE]", 6, 0, T),
    key("[EDITOR_NAME]", 7, 0, T, "< None >"),
    key("[RS232_NAME]", 8, 0, T, "< None >"),
    fileName("[RUN_LOG]", 10, 0, 15, "voskan.log"),
    key("[COMP_OPT]", 11, 0, C, "Y"),
    key("[SIM_OPT]", 11, 1, C, "Y"),
    key("[DESIGN_OPT]", 11, 2, C, "Y"),
    key("[BELL_OPT]", 11, 3, C, "Y"),
    key("[NETLIST_OPT]", 11, 4, C, "N"),
    key("[SIMF_OPT]", 11, 5, C, "N"),
    key("[SILENT_OPT]", 11, 6, C, "N"),
    key("[RUN_MODE]", 12, 0, T, "Run All Programs"),
    key("[FILE_FORMAT]", 13, 0, T, "Text"),
    key("[P_N]", 14, 0, C, "Y"),
    key("[GATE_SPLIT]", 14, 1, C, "N"),
    key("[THRESHOLD]", 14, 2, 3, "20"),
    key("[BUCKET_SIZE]", 11, 8, 2, "20"),
    key("[D_T_REG_OPTM]", 9, 6, 31, "D,T As specified. JK,RS to D"),
    key("[M_POLAR]", 14, 33, 28, "As specified in design file"),
    key("[BPP_SIGNAL]", 17, 26, 11, "Off"),
    key("[FAST_MIN]", 18, 2, C, "N"),
    key("[PTERM_CLK]", 15, 13, C, "N"),
    key("[FITR_PLACE]", 16, 0, 26, "Design file"),
    key("[FITR_DATA]", 16, 26, 26, "Last successful placement"),
    key("[SIM_PLACE]", 17, 0, 26, "Last successful placement"),
    key("[EQN_22V10]", 18, 3, C, "Y"),
    key("[V7XX_MSG]", 19, 0, C, "N"),
    key("[V7XX_SET_RST]", 19, 1, C, "Y"),
    key("[V7XX_RUNTIME]", 19, 2, 4, "0"),
    key("[V7XX_PREPLACE]", 19, 11, 30, "No Change"),
    key("[ZERO_HOLD_TM]", 15, 0, C, "N"),
    key("[SIZE_REDUCE]", 18, 7, C, "N"),
    key("[SIZE_REDUCE_N]", 18, 8, C, "1"),
    fileName("[DOWN_CONFIG]", 10, 15, 50, "< None >"),
    key("[ROUTE_PER_PL]", 15, 14, C, "N"),
    key("[JTAG_STATUS]", 15, 15, C, "Y"),
    key("[JTAG_ERROR]", 15, 16, C, "N"),
    key("[JTAG_ERASE]", 15, 17, C, "Y"),
    key("[ITERATE_FITR]", 15, 18, C, "Y"),
    key("[JTAG_PORT]", 15, 20, 5, "lpt1"),
    key("[SUPPORT_NT]", 2, 1, C, "N"),
    key("[PAIR]", 15, 19, C, "Y"),
    key("[RPT_LEVEL]", 20, 0, 9, "Brief"),
    key("[FLOAT_ALL]", 20, 9, C, "N"),
    key("[RE_FIT]", 20, 10, C, "N"),
    key("[UNUSED_IO]", 20, 11, C, "N"),
    key("[UNUSED_IO_L]", 20, 12, C, "H"),
    key("[BALANCED_PAR]", 20, 13, C, "N"),
}};

} // namespace vosk
