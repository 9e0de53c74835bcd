#include "toolkit/layout.h"

#include <QFile>
#include <QResource>
#include <QJsonArray>
#include <QJsonDocument>
#include <map>
#include <stdexcept>

#include "toolkit/bitmap_file.h"
#include "toolkit/directory_list_box.h"
#include "toolkit/drive_combo_box.h"
#include "toolkit/edit.h"
#include "toolkit/image.h"
#include "toolkit/media_player.h"
#include "toolkit/memo.h"
#include "toolkit/progress_bar.h"

namespace installer::toolkit {

namespace {

std::map<std::string, ComponentFactory>& Factories() {
  static std::map<std::string, ComponentFactory> factories;
  return factories;
}

TAlignment AlignmentSetting(const QJsonObject& settings) {
  const QString alignment = settings.value("alignment").toString("left");
  if (alignment == "center") return TAlignment::taCenter;
  if (alignment == "right") return TAlignment::taRightJustify;
  return TAlignment::taLeftJustify;
}

void SetBox(TGraphicControl& control, const QJsonObject& settings) {
  control.SetBounds(settings.value("left").toInt(), settings.value("top").toInt(),
                    settings.value("width").toInt(), settings.value("height").toInt());
  control.SetVisible(settings.value("visible").toBool(true));
  control.SetEnabled(settings.value("enabled").toBool(true));
}

void CreateLabel(TForm& form, const ComponentLayout& layout) {
  auto label = std::make_unique<TLabel>(&form);
  label->SetName(layout.name);
  const QJsonObject& s = layout.settings;
  SetBox(*label, s);
  label->SetAlignment(AlignmentSetting(s));
  label->SetTransparent(s.value("transparent").toBool(true));
  label->SetFont(FontSetting(s, TFont{}));
  label->SetCaption(s.value("caption").toString().toStdString());
  label->SetAutoSize(s.value("autoSize").toBool(false));
  form.AddComponent(std::move(label));
}

void CreateImage(TForm& form, const ComponentLayout& layout) {
  auto image = std::make_unique<TImage>(&form);
  image->SetName(layout.name);
  SetBox(*image, layout.settings);
  image->SetCenter(layout.settings.value("center").toBool(false));
  image->SetPicture(PictureSetting(layout.settings));
  form.AddComponent(std::move(image));
}

void RegisterOwnKinds() {
  static bool done = false;
  if (done) return;
  done = true;
  Factories().emplace("TLabel", CreateLabel);
  Factories().emplace("TImage", CreateImage);
  Factories().emplace("TEdit", TEdit::Create);
  Factories().emplace("TMemo", TMemo::Create);
  Factories().emplace("TProgressBar", TProgressBar::Create);
  Factories().emplace("TDirectoryListBox", TDirectoryListBox::Create);
  Factories().emplace("TDriveComboBox", TDriveComboBox::Create);
  Factories().emplace("TMediaPlayer", TMediaPlayer::Create);
}

}  // namespace

QColor ColorSetting(const QJsonObject& settings, const char* key, const QColor& fallback) {
  const QString text = settings.value(key).toString();
  return text.isEmpty() ? fallback : QColor(text);
}

TFont FontSetting(const QJsonObject& settings, const TFont& fallback) {
  if (!settings.contains("font")) return fallback;
  const QJsonObject font = settings.value("font").toObject();
  TFont result = fallback;
  result.name = font.value("name").toString(QString::fromStdString(fallback.name)).toStdString();
  result.height = font.value("height").toInt(fallback.height);
  result.bold = font.value("bold").toBool(fallback.bold);
  result.color = ColorSetting(font, "color", fallback.color);
  return result;
}

QImage PictureSetting(const QJsonObject& settings) {
  const QString picture = settings.value("picture").toString();
  if (picture.isEmpty()) return QImage();
  // Stored unpacked among the assets, so the file's bytes are read in place.
  const QResource file(":/pictures/" + picture);
  const QImage image = file.isValid() && file.compressionAlgorithm() == QResource::NoCompression
                           ? ReadBitmapFile(file.data(), std::size_t(file.size()))
                           : QImage();
  if (image.isNull()) throw std::runtime_error("missing picture " + picture.toStdString());
  return image;
}

FormLayout ParseFormLayout(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    throw std::runtime_error("broken window layout: " + error.errorString().toStdString());
  }
  const QJsonObject root = document.object();
  FormLayout layout;
  layout.name = root.value("name").toString().toStdString();
  layout.caption = root.value("caption").toString().toStdString();
  layout.border_style = root.value("borderStyle").toString() == "toolWindow"
                            ? TBorderStyle::bsToolWindow
                            : TBorderStyle::bsNone;
  layout.client_size = QSize(root.value("clientWidth").toInt(), root.value("clientHeight").toInt());
  layout.color = ColorSetting(root, "color", QColor(255, 255, 255));
  layout.font = FontSetting(root, TFont{"MS Sans Serif", 11, false, QColor(0, 0, 0)});
  for (const QJsonValue& value : root.value("components").toArray()) {
    const QJsonObject object = value.toObject();
    layout.components.push_back({object.value("name").toString().toStdString(),
                                 object.value("kind").toString().toStdString(), object});
  }
  return layout;
}

FormLayout ReadFormLayout(const std::string& layout_name) {
  QFile file(":/layouts/" + QString::fromStdString(layout_name) + ".json");
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("missing window layout " + layout_name);
  }
  return ParseFormLayout(file.readAll());
}

void RegisterComponentKind(const std::string& kind, ComponentFactory factory) {
  RegisterOwnKinds();
  Factories()[kind] = std::move(factory);
}

void CreateComponent(TForm& form, const ComponentLayout& layout) {
  RegisterOwnKinds();
  auto it = Factories().find(layout.kind);
  if (it == Factories().end()) {
    throw std::runtime_error("unknown component kind " + layout.kind + " in " + form.LayoutName());
  }
  it->second(form, layout);
}

}  // namespace installer::toolkit
