#include "toolkit/memo.h"

#include <QPalette>

#include "toolkit/form.h"
#include "toolkit/text_codec.h"
#include "toolkit/windowed_control.h"

namespace installer::toolkit {

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
}

void TMemo::Clear() {
  lines_.clear();
  clear();
}

void TMemo::AddLine(const std::string& line) {
  lines_.push_back(line.substr(0, line.find('\0')));
  appendPlainText(FromOemText(lines_.back()));
}

int TMemo::LineCount() const { return int(lines_.size()); }

std::string TMemo::Line(int index) const { return lines_.at(std::size_t(index)); }

void TMemo::Create(TForm& form, const ComponentLayout& layout) {
  auto memo = std::make_unique<TMemo>();
  memo->SetName(layout.name);
  PlaceWindowedControl(*memo, form, layout);
  QPalette palette = memo->palette();
  palette.setColor(QPalette::Base, ColorSetting(layout.settings, "color", Qt::black));
  palette.setColor(QPalette::Text, FontSetting(layout.settings, TFont{}).color);
  memo->setPalette(palette);
  QFont font = memo->font();
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  memo->setFont(font);
  form.AddComponent(std::move(memo));
}

}  // namespace installer::toolkit
