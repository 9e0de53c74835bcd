// Window layouts: each window's frame, size, colour, font and components,
// read from its layout file among the program's assets (assets/layouts/NAME.json).
#pragma once

#include <QColor>
#include <QJsonObject>
#include <QSize>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/form.h"
#include "toolkit/label.h"

namespace installer::toolkit {

struct ComponentLayout {
  std::string name;
  std::string kind;
  QJsonObject settings;  // everything else the layout gives for the component
};

struct FormLayout {
  std::string name;
  std::string caption;
  TBorderStyle border_style = TBorderStyle::bsNone;
  QSize client_size;
  QColor color;
  TFont font;
  std::vector<ComponentLayout> components;
};

FormLayout ReadFormLayout(const std::string& layout_name);
FormLayout ParseFormLayout(const QByteArray& json);

// Settings shared by the kinds.
QColor ColorSetting(const QJsonObject& settings, const char* key, const QColor& fallback);
TFont FontSetting(const QJsonObject& settings, const TFont& fallback);
QImage PictureSetting(const QJsonObject& settings);

// Builds one component of the kind the layout names and adds it to the form.
// Kinds outside the toolkit's own register themselves here.
using ComponentFactory = std::function<void(TForm& form, const ComponentLayout& layout)>;
void RegisterComponentKind(const std::string& kind, ComponentFactory factory);
void CreateComponent(TForm& form, const ComponentLayout& layout);

}  // namespace installer::toolkit
