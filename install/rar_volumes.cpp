#include "install/rar_volumes.h"

#include <archive.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "install/rar_locale.h"

namespace installer::rar {
namespace {

// How many volumes a set may have: the old scheme ends at .z99; the new one is
// bounded here, near it, so that the nodes stay few. libarchive grows its node
// list by one realloc per node, for every new reader, which is quadratic in
// the count; at 10000 nodes an open cost a second and 700 MB under
// AddressSanitizer.
constexpr unsigned kMaxOldSchemeVolumes = 1 + 9 * 100;
constexpr unsigned kMaxNewSchemeVolumes = 1000;
constexpr std::size_t kBlockSize = 128 * 1024;  // twice bsdtar's 64 KiB: half the data callbacks

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Adds one to the decimal number in name[begin, end), widening it if needed.
std::string Increment(std::string name, std::size_t begin, std::size_t end) {
  for (std::size_t i = end; i-- > begin;) {
    if (name[i] != '9') {
      ++name[i];
      return name;
    }
    name[i] = '0';
  }
  name.insert(begin, 1, '1');
  return name;
}

}  // namespace

std::string NextVolumeName(const std::string& name, bool new_numbering) {
  std::size_t slash = name.find_last_of("/\\");
  std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < base) dot = name.size();

  if (new_numbering) {
    std::size_t end = dot;
    std::size_t begin = end;
    while (begin > base && IsDigit(name[begin - 1])) --begin;
    if (begin < end) return Increment(name, begin, end);
  }

  std::string ext = name.substr(std::min(dot + 1, name.size()));
  bool upper = !ext.empty() && std::isupper(static_cast<unsigned char>(ext[0]));
  if (ext.size() == 3 && std::isalpha(static_cast<unsigned char>(ext[0])) &&
      IsDigit(ext[1]) && IsDigit(ext[2])) {
    std::string next = name;
    std::size_t d = dot + 1;
    if (ext[1] == '9' && ext[2] == '9') {
      ++next[d];
      next[d + 1] = next[d + 2] = '0';
      return next;
    }
    return Increment(next, d + 1, d + 3);
  }
  return name.substr(0, dot) + (upper ? ".R00" : ".r00");
}

VolumeSet::VolumeSet(std::string first_name, Format format, bool multi_volume,
                     bool new_numbering)
    : first_name_(std::move(first_name)),
      format_(format),
      multi_volume_(multi_volume),
      new_numbering_(new_numbering),
      buffer_(kBlockSize) {
  names_.push_back(first_name_);
}

VolumeSet::~VolumeSet() { CloseFile(); }

const std::string& VolumeSet::Name(unsigned index) {
  while (names_.size() <= index) names_.push_back(NextVolumeName(names_.back(), new_numbering_));
  return names_[index];
}

bool VolumeSet::DeclaresNext(unsigned index) {
  if (!multi_volume_) return false;
  if (declares_next_.size() <= index) declares_next_.resize(index + 1, -1);
  if (declares_next_[index] < 0) {
    int fd = (fd_ >= 0 && fd_index_ == index) ? fd_ : open(Name(index).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    declares_next_[index] = DeclaresNextVolume(fd, format_) ? 1 : 0;
    if (fd != fd_) close(fd);
  }
  return declares_next_[index] > 0;
}

void VolumeSet::CloseFile() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

int VolumeSet::Open(archive* reader, unsigned first) {
  unsigned limit = !multi_volume_ ? 1
                   : new_numbering_ ? kMaxNewSchemeVolumes
                                    : kMaxOldSchemeVolumes;
  unsigned count = first < limit ? limit - first : 1;
  nodes_.assign(count, Node{this, 0});
  for (unsigned i = 0; i < count; ++i) nodes_[i].index = first + i;
  end_reached_ = false;
  padded_ = false;
  delivered_ = 0;
  starts_.clear();
  archive_read_set_callback_data(reader, &nodes_[0]);
  for (unsigned i = 1; i < count; ++i) archive_read_append_callback_data(reader, &nodes_[i]);
  archive_read_set_read_callback(reader, &VolumeSet::Read);
  archive_read_set_skip_callback(reader, &VolumeSet::Skip);
  archive_read_set_switch_callback(reader, &VolumeSet::Switch);
  archive_read_set_close_callback(reader, &VolumeSet::Close);
  return archive_read_open1(reader);
}

int VolumeSet::Ask(char* name, int mode) {
  CallersLocale callers;
  return change_volume_(name, mode);
}

bool VolumeSet::OpenVolume(archive* a, unsigned index) {
  CloseFile();
  bool first_of_set = index == 0;
  for (;;) {
    const std::string& name = Name(index);
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      fd_ = fd;
      fd_index_ = index;
      break;
    }
    int open_errno = errno;
    // The callback may put another name in the buffer, as the vendor allows.
    std::vector<char> text(name.begin(), name.end());
    text.resize(std::max<std::size_t>(name.size() + 1, 1024), '\0');
    if (first_of_set || change_volume_ == nullptr || Ask(text.data(), RAR_VOL_ASK) == 0) {
      gave_up_ = !first_of_set;
      if (first_of_set) read_errno_ = open_errno;
      archive_set_error(a, open_errno, "Cannot open volume %s", name.c_str());
      return false;
    }
    names_[index] = text.data();
  }
  current_ = index;
  starts_.emplace_back(index, delivered_);
  if (index > 0 && change_volume_ != nullptr) {
    std::vector<char> text(names_[index].begin(), names_[index].end());
    text.push_back('\0');
    if (Ask(text.data(), RAR_VOL_NOTIFY) == 0) {
      gave_up_ = true;
      CloseFile();
      archive_set_error(a, ECANCELED, "Stopped at volume %s", names_[index].c_str());
      return false;
    }
  }
  return true;
}

long VolumeSet::Read(archive* a, void* client, const void** buffer) {
  auto* node = static_cast<Node*>(client);
  VolumeSet& set = *node->set;
  if (set.end_reached_) return set.AfterTheEnd(buffer);
  if (set.fd_ < 0 || set.fd_index_ != node->index) {
    // Only a volume that the one before it announces is ever opened, so the
    // last volume never leads to a request for another.
    if (node->index != set.nodes_.front().index && !set.DeclaresNext(node->index - 1)) {
      set.end_reached_ = true;
      return set.AfterTheEnd(buffer);
    }
    if (!set.OpenVolume(a, node->index)) return ARCHIVE_FATAL;
  }
  for (;;) {
    ssize_t n = read(set.fd_, set.buffer_.data(), set.buffer_.size());
    if (n > 0) {
      set.delivered_ += n;
      *buffer = set.buffer_.data();
      return static_cast<long>(n);
    }
    if (n == 0) {
      // The end of this volume: learn now, while it is open, whether another
      // follows.
      if (!set.DeclaresNext(node->index)) set.end_reached_ = true;
      return 0;
    }
    if (errno == EINTR) continue;
    set.read_errno_ = errno;
    archive_set_error(a, errno, "Read error in %s", set.names_[node->index].c_str());
    return ARCHIVE_FATAL;
  }
}

std::int64_t VolumeSet::Skip(archive*, void* client, std::int64_t request) {
  auto* node = static_cast<Node*>(client);
  VolumeSet& set = *node->set;
  if (set.fd_ < 0 || set.fd_index_ != node->index) return 0;
  struct stat st;
  off_t here = lseek(set.fd_, 0, SEEK_CUR);
  if (here < 0 || fstat(set.fd_, &st) != 0) return 0;
  std::int64_t step = std::min<std::int64_t>(request, st.st_size - here);
  if (step <= 0 || lseek(set.fd_, step, SEEK_CUR) < 0) return 0;
  set.delivered_ += step;
  return step;
}

long VolumeSet::AfterTheEnd(const void** buffer) {
  if (format_ != Format::kRar5 || !multi_volume_ || padded_) return 0;
  padded_ = true;
  constexpr std::size_t kPad = 512;
  std::fill(buffer_.begin(), buffer_.begin() + kPad, '\0');
  *buffer = buffer_.data();
  return static_cast<long>(kPad);
}

bool VolumeSet::Locate(std::int64_t position, unsigned& index, std::int64_t& offset) const {
  for (auto it = starts_.rbegin(); it != starts_.rend(); ++it) {
    if (it->second <= position) {
      index = it->first;
      offset = position - it->second;
      return true;
    }
  }
  return false;
}

int VolumeSet::VolumeFd(unsigned index, bool& fresh) {
  fresh = !(fd_ >= 0 && fd_index_ == index);
  return fresh ? open(Name(index).c_str(), O_RDONLY | O_CLOEXEC) : fd_;
}

int VolumeSet::Switch(archive*, void* from, void* to) {
  auto* old_node = static_cast<Node*>(from);
  if (old_node != nullptr && old_node->set->fd_index_ == old_node->index)
    old_node->set->CloseFile();
  (void)to;  // opened by its first read, when its data is needed
  return ARCHIVE_OK;
}

int VolumeSet::Close(archive*, void* client) {
  if (client != nullptr) static_cast<Node*>(client)->set->CloseFile();
  return ARCHIVE_OK;
}

}  // namespace installer::rar
