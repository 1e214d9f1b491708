// The 64 settings keys of the tool set, in the order of a freshly written
// settings file. A key's index is its number everywhere (key 16 is
// [DESIGN_FILE]); the menu shell, the runner and the installer share this one
// table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vosk {

constexpr int setupKeyCount = 64;
// The number of record slots of the record-number form (0 to 21).
constexpr int setupSlotCount = 22;
// What both writers put in [VERSION].
constexpr std::string_view setupProgramVersion = "VOSKAN 1.3";

// Key numbers, named after the key texts.
enum SetupKeyId : int {
    KEY_VERSION,
    KEY_EXE_DIR,
    KEY_WORK_DIR,
    KEY_ORCAD_EXE,
    KEY_MIN_DISK,
    KEY_EDIT_FILE,
    KEY_MOUSE_TYPE,
    KEY_MOUSE_SPEED,
    KEY_RAM_SIZE,
    KEY_EQN_1_BPP,
    KEY_EQN_1_EXP,
    KEY_EQN_1_MIN,
    KEY_EQN_1_KESTRA,
    KEY_EQN_1_MORVEL,
    KEY_EQN_1_TRAVIK,
    KEY_EQN_1_BRANEL2,
    KEY_DESIGN_FILE,
    KEY_EDITOR_NAME,
    KEY_RS232_NAME,
    KEY_RUN_LOG,
    KEY_COMP_OPT,
    KEY_SIM_OPT,
    KEY_DESIGN_OPT,
    KEY_BELL_OPT,
    KEY_NETLIST_OPT,
    KEY_SIMF_OPT,
    KEY_SILENT_OPT,
    KEY_RUN_MODE,
    KEY_FILE_FORMAT,
    KEY_P_N,
    KEY_GATE_SPLIT,
    KEY_THRESHOLD,
    KEY_BUCKET_SIZE,
    KEY_D_T_REG_OPTM,
    KEY_M_POLAR,
    KEY_BPP_SIGNAL,
    KEY_FAST_MIN,
    KEY_PTERM_CLK,
    KEY_FITR_PLACE,
    KEY_FITR_DATA,
    KEY_SIM_PLACE,
    KEY_EQN_22V10,
    KEY_V7XX_MSG,
    KEY_V7XX_SET_RST,
    KEY_V7XX_RUNTIME,
    KEY_V7XX_PREPLACE,
    KEY_ZERO_HOLD_TM,
    KEY_SIZE_REDUCE,
    KEY_SIZE_REDUCE_N,
    KEY_DOWN_CONFIG,
    KEY_ROUTE_PER_PL,
    KEY_JTAG_STATUS,
    KEY_JTAG_ERROR,
    KEY_JTAG_ERASE,
    KEY_ITERATE_FITR,
    KEY_JTAG_PORT,
    KEY_SUPPORT_NT,
    KEY_PAIR,
    KEY_RPT_LEVEL,
    KEY_FLOAT_ALL,
    KEY_RE_FIT,
    KEY_UNUSED_IO,
    KEY_UNUSED_IO_L,
    KEY_BALANCED_PAR,
};

// Kinds of a key's field: 0 a text, 1 one character, n > 1 a field of n
// characters.
constexpr uint8_t setupKindText = 0;
constexpr uint8_t setupKindChar = 1;

struct SetupKey {
    std::string_view text; // with its brackets, "[BELL_OPT]"
    uint8_t slot;          // record slot of the record-number form
    uint8_t offset;        // offset of the field in its record
    uint8_t kind;          // setupKindText, setupKindChar or the field's width
    uint8_t length;        // characters of text, brackets included
    std::string_view defaultValue;
    bool hasDefault; // keys 0 to 3 and [DESIGN_FILE] get none
    bool wholeName;  // a file name kept whole although its field has a width
};

extern const std::array<SetupKey, setupKeyCount> setupKeyTable;

} // namespace vosk
