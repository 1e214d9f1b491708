// Device-name recognition on the parsed design: its DEVICE header text is
// recognised and kept as the recognition edits it (trailing blanks and a
// variant letter removed).
#pragma once

namespace vosk {

class PLAdsgn;

void deviceNumberFromName(PLAdsgn &design);

} // namespace vosk
