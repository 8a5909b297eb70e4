#include "platform/window/sound.h"

#include <gst/gst.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdint>
#include <cwchar>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/window/window.h"

namespace {

// Alias names of the system alerts and the sound-theme events that stand for them.
struct AliasEvent {
  const wchar_t *alias;
  const char *event;
};
constexpr AliasEvent kAliases[] = {
    {L"SystemAsterisk", "dialog-information"},
    {L"SystemExclamation", "dialog-warning"},
    {L"SystemHand", "dialog-error"},
    {L"SystemQuestion", "dialog-question"},
    {L"SystemDefault", "bell"},
    {L".Default", "bell"},
};
constexpr const char *kDefaultEvent = "bell";

const char *FindAlias(LPCWSTR name) {
  for (const AliasEvent &a : kAliases)
    if (wcscmp(a.alias, name) == 0) return a.event;
  return nullptr;
}

bool IsPlayableFile(const std::string &path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file of a sound-theme event: the freedesktop theme's stereo sound in the
// user's data folder or the system's. An event the theme lacks sounds as the bell.
std::string EventFile(const std::string &event) {
  std::vector<std::string> roots{g_get_user_data_dir()};
  for (const gchar *const *dir = g_get_system_data_dirs(); *dir; ++dir) roots.emplace_back(*dir);
  for (const std::string &name : {event, std::string(kDefaultEvent)})
    for (const std::string &root : roots)
      for (const char *ext : {".oga", ".ogg", ".wav"}) {
        const std::string path = root + "/sounds/freedesktop/stereo/" + name + ext;
        if (IsPlayableFile(path)) return path;
      }
  return {};
}

// The one sound of the process, played by one GStreamer playbin.
//
// Stopping sets the playbin to NULL, which closes the sound server's stream (or
// the ALSA device) before it returns; a new sound stops the old one that way
// before it starts. So at most one stream exists at any moment, whatever the
// sink (PulseAudio, PipeWire's PulseAudio service, ALSA). (libcanberra's ALSA
// backend ignores ca_context_cancel, so its sounds piled up and could not be
// silenced there.)
//
// A sound that reaches its end (or fails) is set to NULL by the player's own
// thread, so a finished sound holds no stream. The bus's messages are handled
// by a synchronous handler on GStreamer's threads: it takes only m_endLock,
// never m_lock, since state changes made under m_lock wait for those threads.
// The player is made once and lives until the process ends.
class SoundPlayer {
 public:
  // The player, or null when GStreamer or its playbin is missing.
  static SoundPlayer *Get() {
    static SoundPlayer *player = Make();
    return player;
  }

  // Replaces what is playing with `file`; with `wait`, returns once it ended, or
  // once another call replaced or stopped it. FALSE when it could not start, or,
  // waited for, ended in an error (a file GStreamer cannot decode, no sound device).
  BOOL Play(const std::string &file, bool wait) {
    gchar *uri = gst_filename_to_uri(file.c_str(), nullptr);
    if (!uri) return FALSE;
    uint64_t mine;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      StopLocked();
      g_object_set(m_playbin, "uri", uri, nullptr);
      if (gst_element_set_state(m_playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        StopLocked();
        g_free(uri);
        return FALSE;
      }
      std::lock_guard<std::mutex> end(m_endLock);
      mine = m_generation;
    }
    g_free(uri);
    if (wait) {
      std::unique_lock<std::mutex> end(m_endLock);
      m_endCv.wait(end, [&] { return m_ended == mine || m_generation != mine; });
      if (m_ended == mine && m_failed) return FALSE;
    }
    return TRUE;
  }

  void Stop() {
    std::lock_guard<std::mutex> lock(m_lock);
    StopLocked();
  }

 private:
  explicit SoundPlayer(GstElement *playbin) : m_playbin(playbin) {
    // Audio only: a file with pictures opens no video window.
    constexpr guint kPlayFlagAudio = 0x2, kPlayFlagSoftVolume = 0x10;
    g_object_set(m_playbin, "flags", kPlayFlagAudio | kPlayFlagSoftVolume, nullptr);
    GstBus *bus = gst_element_get_bus(m_playbin);
    gst_bus_set_sync_handler(bus, &SoundPlayer::OnMessage, this, nullptr);
    gst_object_unref(bus);
    std::thread([this] { Reap(); }).detach();
  }

  static SoundPlayer *Make() {
    if (!gst_init_check(nullptr, nullptr, nullptr)) return nullptr;
    GstElement *playbin = gst_element_factory_make("playbin", nullptr);
    return playbin ? new SoundPlayer(static_cast<GstElement *>(gst_object_ref_sink(playbin))) : nullptr;
  }

  // Stops what plays (the stream is closed when this returns) and starts a new
  // generation, so that messages of the old sound cannot end the next one.
  void StopLocked() {
    gst_element_set_state(m_playbin, GST_STATE_NULL);
    std::lock_guard<std::mutex> end(m_endLock);
    ++m_generation;
    m_endCv.notify_all();
  }

  // On GStreamer's threads: the end or failure of the sound playing now.
  static GstBusSyncReply OnMessage(GstBus *, GstMessage *message, gpointer data) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS || GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      auto *self = static_cast<SoundPlayer *>(data);
      std::lock_guard<std::mutex> end(self->m_endLock);
      self->m_ended = self->m_generation;
      self->m_failed = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
      self->m_endCv.notify_all();
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
  }

  // The player's thread: sets a sound that ended to NULL, unless a newer one
  // replaced it meanwhile.
  void Reap() {
    uint64_t reaped = 0;
    for (;;) {
      uint64_t ended;
      {
        std::unique_lock<std::mutex> end(m_endLock);
        m_endCv.wait(end, [&] { return m_ended != reaped; });
        ended = reaped = m_ended;
      }
      std::lock_guard<std::mutex> lock(m_lock);
      bool current;
      {
        std::lock_guard<std::mutex> end(m_endLock);
        current = m_generation == ended;
      }
      if (current) StopLocked();
    }
  }

  std::mutex m_lock;  // serialises the playbin's state changes
  GstElement *m_playbin;
  std::mutex m_endLock;  // guards the fields below; never held across a state change
  std::condition_variable m_endCv;
  uint64_t m_generation = 1;  // the sound playing now, or the last one stopped
  uint64_t m_ended = 0;       // the last generation that reached its end or failed
  bool m_failed = false;      // that generation failed
};

BOOL Play(const SoundRequest &request, bool async) {
  SoundPlayer *player = SoundPlayer::Get();
  if (!player) return FALSE;
  switch (request.kind) {
    case SoundRequest::kStop:
      player->Stop();
      return TRUE;
    case SoundRequest::kFile:
      return player->Play(request.target, !async);
    case SoundRequest::kEvent: {
      const std::string file = EventFile(request.target);
      if (file.empty()) {
        player->Stop();
        return FALSE;
      }
      return player->Play(file, !async);
    }
    case SoundRequest::kNothing:
      break;
  }
  // Nothing to play still stops the sound before, as a new sound would.
  player->Stop();
  return FALSE;
}

std::mutex g_soundLogLock;
std::vector<SoundLogEntry> g_soundLog;

}  // namespace

SoundRequest ResolveSound(LPCWSTR pszSound, DWORD fdwSound) {
  SoundRequest r;
  if (!pszSound) {
    r.kind = SoundRequest::kStop;
    return r;
  }
  constexpr DWORD kUnsupported = SND_MEMORY | SND_RESOURCE | SND_LOOP | SND_NOSTOP;
  if (fdwSound & kUnsupported) return r;

  const bool aliasOnly = (fdwSound & SND_ALIAS) != 0;
  const bool fileOnly = (fdwSound & SND_FILENAME) != 0;
  if (!fileOnly) {
    if (const char *event = FindAlias(pszSound)) {
      r.kind = SoundRequest::kEvent;
      r.target = event;
      return r;
    }
  }
  if (!aliasOnly) {
    std::string path = WideToMultiByte(CP_UTF8, pszSound);
    if (IsPlayableFile(path)) {
      r.kind = SoundRequest::kFile;
      r.target = path;
      return r;
    }
  }
  if (!(fdwSound & SND_NODEFAULT)) {
    r.kind = SoundRequest::kEvent;
    r.target = kDefaultEvent;
  }
  return r;
}

BOOL PlaySoundW(LPCWSTR pszSound, HMODULE, DWORD fdwSound) {
  SoundRequest request = ResolveSound(pszSound, fdwSound);
  if (AfxGetBackend() == BACKEND_HEADLESS) {
    SoundLogEntry entry;
    entry.nullSound = pszSound == nullptr;
    if (pszSound) entry.sound = pszSound;
    entry.flags = fdwSound;
    entry.request = request;
    std::lock_guard<std::mutex> lock(g_soundLogLock);
    g_soundLog.push_back(entry);
    return request.kind == SoundRequest::kNothing ? FALSE : TRUE;
  }
  return Play(request, (fdwSound & SND_ASYNC) != 0);
}

std::vector<SoundLogEntry> HeadlessSoundLog() {
  std::lock_guard<std::mutex> lock(g_soundLogLock);
  return g_soundLog;
}

void HeadlessClearSoundLog() {
  std::lock_guard<std::mutex> lock(g_soundLogLock);
  g_soundLog.clear();
}
