/*
 * Forwards Open, Play and Close to an audio::Tune the player owns from construction on. Create
 * fills the file name and auto-open flag from the layout, and Loaded opens the file only when
 * auto-open is set.
 */
#include "toolkit/media_player.h"

#include "audio/tune.h"
#include "toolkit/form.h"

namespace installer::toolkit {

TMediaPlayer::TMediaPlayer() : tune_(std::make_unique<audio::Tune>()) {}

TMediaPlayer::~TMediaPlayer() { Close(); }

void TMediaPlayer::Loaded() {
  if (auto_open_) Open();
}

void TMediaPlayer::Open() { tune_->Open(file_name_); }

void TMediaPlayer::Play() { tune_->Play(); }

void TMediaPlayer::Close() { tune_->Close(); }

void TMediaPlayer::Create(TForm& form, const ComponentLayout& layout) {
  auto player = std::make_unique<TMediaPlayer>();
  player->SetName(layout.name);
  player->SetFileName(layout.settings.value("fileName").toString().toStdString());
  // A missing autoOpen key reads as false, so the file stays closed until Open is called.
  player->SetAutoOpen(layout.settings.value("autoOpen").toBool(false));
  form.AddComponent(std::move(player));
}

}  // namespace installer::toolkit
