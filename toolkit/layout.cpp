#include "toolkit/layout.h"

#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <iterator>
#include <map>
#include <stdexcept>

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

namespace {

// A picture in the format the windows are drawn in, so that painting it is a
// plain copy. The skins are 256-colour BMP files; their colours are looked up
// here once, in one pass: Qt's own conversion of a picture this large hands
// the work to a pool of threads, whose start alone costs more than the pass.
QImage InDrawnFormat(const QImage& image) {
  if (image.format() != QImage::Format_Indexed8) return image.convertToFormat(QImage::Format_RGB32);
  // An index beyond the file's colour table is black, as Qt draws it.
  QRgb colors[256];
  std::fill(std::begin(colors), std::end(colors), qRgb(0, 0, 0));
  const QList<QRgb> table = image.colorTable();
  for (qsizetype i = 0; i < std::min<qsizetype>(table.size(), 256); ++i) colors[i] = table[i] | 0xff000000u;
  const int width = image.width(), height = image.height();
  QImage drawn(width, height, QImage::Format_RGB32);
  if (drawn.isNull()) return drawn;
  for (int y = 0; y < height; ++y) {
    const uchar* from = image.constScanLine(y);
    QRgb* to = reinterpret_cast<QRgb*>(drawn.scanLine(y));
    for (int x = 0; x < width; ++x) to[x] = colors[from[x]];
  }
  return drawn;
}

}  // namespace

QImage PictureSetting(const QJsonObject& settings) {
  const QString picture = settings.value("picture").toString();
  if (picture.isEmpty()) return QImage();
  // The pictures are all BMP files: read as such, without asking every
  // image-format plugin whether it knows the file.
  QImageReader reader(":/pictures/" + picture, "bmp");
  reader.setAutoDetectImageFormat(false);
  const QImage image = InDrawnFormat(reader.read());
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
