#include "toolkit/windowed_control.h"

namespace installer::toolkit {

void PlaceWindowedControl(QWidget& control, TForm& form, const ComponentLayout& layout) {
  const QJsonObject& s = layout.settings;
  control.setParent(&form);
  control.setObjectName(QString::fromStdString(layout.name));
  control.setGeometry(s.value("left").toInt(), s.value("top").toInt(), s.value("width").toInt(),
                      s.value("height").toInt());
  if (s.contains("font")) control.setFont(FontSetting(s, TFont{}).ToQFont());
  control.setVisible(s.value("visible").toBool(true));
}

}  // namespace installer::toolkit
