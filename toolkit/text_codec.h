// How the program's single-byte texts become characters on the screen.
#pragma once

#include <QString>
#include <string>

namespace installer::toolkit {

// Window texts: UTF-8 where the bytes are valid UTF-8 (texts written on this
// system), otherwise the Windows ANSI code page 1252 (releases written on Windows).
QString FromWindowText(const std::string& bytes);

// Text art: every byte as the DOS code page 437 shows it, block and
// line-drawing characters included.
QString FromOemText(const std::string& bytes);

// The character the DOS screen shows for one byte: as FromOemText, and the
// control bytes as their symbols (0x01 a face, 0x0A an inverse circle, 0x7F a
// house).
QChar OemGlyph(unsigned char byte);

}  // namespace installer::toolkit
