#include "toolkit/edit.h"

#include "toolkit/form.h"
#include "toolkit/text_codec.h"
#include "toolkit/windowed_control.h"

namespace installer::toolkit {

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
  setFrame(true);
  connect(this, &QLineEdit::textEdited, [this](const QString& text) { bytes_ = text.toStdString(); });
}

std::string TEdit::Text() const { return bytes_; }

void TEdit::SetText(const std::string& text) {
  bytes_ = text.substr(0, text.find('\0'));
  text_pending_ = !isVisible();
  if (!text_pending_) setText(FromWindowText(bytes_));
}

void TEdit::showEvent(QShowEvent* event) {
  if (text_pending_) {
    text_pending_ = false;
    setText(FromWindowText(bytes_));
  }
  QLineEdit::showEvent(event);
}

void TEdit::Create(TForm& form, const ComponentLayout& layout) {
  auto edit = std::make_unique<TEdit>();
  edit->SetName(layout.name);
  PlaceWindowedControl(*edit, form, layout);
  edit->SetText(layout.settings.value("text").toString().toStdString());
  edit->setFocusPolicy(layout.settings.value("tabStop").toBool(true) ? Qt::StrongFocus : Qt::NoFocus);
  form.AddComponent(std::move(edit));
}

}  // namespace installer::toolkit
