/*
 * Decodes a video on a background thread and hands the results over through two bounded queues.
 * The thread opens the source, picks a picture and a sound stream, then feeds packets to their
 * codecs; pictures are scaled to RGBA and sound is resampled before queuing. A full picture queue
 * makes the thread wait until takePicture frees room, whereas a full sound queue sheds its oldest
 * samples. Pictures and state share one mutex, sound has another, and the destructor raises a stop
 * flag that the waits and loops check before it joins the thread.
 */
#include "platform/video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace mv {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string avError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// Frees an FFmpeg object on whichever return leaves run(). Free takes the address of the pointer,
// so functions of another shape need the small wrappers below.
template <class T, void (*Free)(T**)>
struct AvPtr {
  T* p = nullptr;
  AvPtr() = default;
  AvPtr(const AvPtr&) = delete;
  AvPtr& operator=(const AvPtr&) = delete;
  ~AvPtr() {
    if (p) Free(&p);
  }
};

void closeInput(AVFormatContext** f) { avformat_close_input(f); }
void freeSws(SwsContext** s) {
  sws_freeContext(*s);
  *s = nullptr;
}

// Sound decoded ahead of the mixer. Bounded: when nobody plays it (no sound device), the oldest
// samples give way, so the pictures never wait on it.
constexpr double kSoundAheadSeconds = 2.0;

}  // namespace

std::string videoSource(const std::string& url) {
  constexpr std::string_view kFile = "file://";
  if (url.rfind(kFile, 0) != 0) return url;
  std::string path;
  std::string_view rest = std::string_view(url).substr(kFile.size());
  // file://localhost/path and file:///path name the same file.
  if (rest.rfind("localhost/", 0) == 0) rest.remove_prefix(std::string_view("localhost").size());
  for (size_t i = 0; i < rest.size(); ++i) {
    // An incomplete or malformed escape is copied as it stands: "%4" at the end stays "%4". For
    // "%20" the result is 2 * 16 + 0 = 32, a space.
    if (rest[i] == '%' && i + 2 < rest.size() && hexDigit(rest[i + 1]) >= 0 && hexDigit(rest[i + 2]) >= 0) {
      path += static_cast<char>(hexDigit(rest[i + 1]) * 16 + hexDigit(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

struct VideoDecoder::Impl {
  std::string url;
  Options options;
  std::thread thread;
  // Atomic because the interrupt callback and the decoding loops read it without holding the
  // mutex.
  std::atomic<bool> stop{false};
  std::atomic<int64_t> lastByte{0};  // steady clock, ns: the stall timeout counts from here
  std::atomic<double> cpuAtEnd{-1};  // the thread's CPU time once it has ended

  // Guards the state, the error, the picture queue and the counters. Sound has its own mutex, so
  // reading samples never contends with the handling of pictures.
  mutable std::mutex m;
  std::condition_variable room;  // a picture was taken, or stop
  State state = State::Opening;
  std::string error;
  std::deque<VideoPicture> pictures;
  double lastTaken = -1;
  int64_t decoded = 0, dropped = 0;

  std::mutex soundM;
  std::deque<int16_t> sound;

  static int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  // FFmpeg asks this during every blocking read: a stop, or a network gone quiet, ends the read.
  static int interrupt(void* self) {
    auto* d = static_cast<Impl*>(self);
    if (d->stop) return 1;
    // The timeout is in seconds and the clock in nanoseconds: the default 20 becomes
    // 20,000,000,000.
    return nowNs() - d->lastByte > static_cast<int64_t>(d->options.stallTimeout * 1e9) ? 1 : 0;
  }

  // State and reason change under one lock, so a caller that sees Failed finds the error already
  // set.
  void fail(std::string why) {
    std::lock_guard lock(m);
    state = State::Failed;
    error = std::move(why);
  }

  void run();
  bool openCodec(AVFormatContext* fmt, int stream, AVCodecContext** out);
  void pushPicture(AVFrame* frame, SwsContext** sws, double timeBase);
  void pushSound(AVFrame* frame, SwrContext* swr);
};

// Writes the output only on success, and the caller then owns the context. On failure the pointer
// keeps its old value, which lets run() treat a null audio context as "no sound".
bool VideoDecoder::Impl::openCodec(AVFormatContext* fmt, int stream, AVCodecContext** out) {
  const AVCodecParameters* par = fmt->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return false;
  // Decoding runs on this thread alone; FFmpeg's own threads would only compete with the game.
  ctx->thread_count = 1;
  if (avcodec_parameters_to_context(ctx, par) < 0 || avcodec_open2(ctx, codec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    return false;
  }
  *out = ctx;
  return true;
}

void VideoDecoder::Impl::pushPicture(AVFrame* frame, SwsContext** sws, double timeBase) {
  // The 1.0 keeps small pictures from being enlarged. A 3840x2160 frame under the default limits
  // gives min(1, 0.5, 0.5) = 0.5, hence 1920x1080.
  const double scale = std::min({1.0, static_cast<double>(options.maxWidth) / frame->width,
                                 static_cast<double>(options.maxHeight) / frame->height});
  // Clearing the lowest bit rounds down to an even size, 853 to 852, and the floor of 2 keeps a
  // very thin picture from vanishing.
  const int w = std::max(2, static_cast<int>(frame->width * scale)) & ~1;
  const int h = std::max(2, static_cast<int>(frame->height * scale)) & ~1;
  *sws = sws_getCachedContext(*sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w, h,
                              AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!*sws) return;
  VideoPicture pic;
  pic.width = w, pic.height = h;
  const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
  pic.time = pts == AV_NOPTS_VALUE ? 0 : pts * timeBase;
  pic.rgba.resize(static_cast<size_t>(w) * h * 4);
  uint8_t* dst[4] = {pic.rgba.data(), nullptr, nullptr, nullptr};
  int stride[4] = {w * 4, 0, 0, 0};
  sws_scale(*sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
  // The lock is taken only after the costly conversion, so takePicture is not held up by it. The
  // wait is what keeps the thread from decoding the whole video ahead; stop is part of the
  // condition so that destruction can end it.
  std::unique_lock lock(m);
  room.wait(lock, [&] { return stop || pictures.size() < options.queuedPictures; });
  if (stop) return;
  pictures.push_back(std::move(pic));
  decoded++;
}

void VideoDecoder::Impl::pushSound(AVFrame* frame, SwrContext* swr) {
  // An upper bound that includes samples the resampler still holds; the count really produced
  // comes from swr_convert.
  const int outMax = swr_get_out_samples(swr, frame->nb_samples);
  if (outMax <= 0) return;
  std::vector<int16_t> buf(static_cast<size_t>(outMax) * options.soundChannels);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(buf.data())};
  const int got = swr_convert(swr, out, outMax, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  if (got <= 0) return;
  std::lock_guard lock(soundM);
  sound.insert(sound.end(), buf.begin(), buf.begin() + static_cast<size_t>(got) * options.soundChannels);
  // Both counts from the resampler are per channel, while the queue holds interleaved samples.
  // With the defaults the limit is 2 * 44100 * 2 = 176400 samples.
  const size_t limit = static_cast<size_t>(kSoundAheadSeconds * options.soundRate) * options.soundChannels;
  if (sound.size() > limit) sound.erase(sound.begin(), sound.begin() + (sound.size() - limit));
}

void VideoDecoder::Impl::run() {
  // Declared first, so it is destroyed last on every return and its figure includes the cleanup
  // done by the AvPtr members of this function.
  struct CpuAtEnd {
    std::atomic<double>& out;
    ~CpuAtEnd() {
      timespec ts{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
      out = ts.tv_sec + ts.tv_nsec * 1e-9;
    }
  } cpuAtEnd_{cpuAtEnd};
  lastByte = nowNs();
  AvPtr<AVFormatContext, closeInput> fmt;
  // Allocated here rather than by avformat_open_input so that the interrupt callback is already in
  // place while the source is being opened.
  fmt.p = avformat_alloc_context();
  fmt.p->interrupt_callback = {&Impl::interrupt, this};
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "rw_timeout", std::to_string(static_cast<int64_t>(options.stallTimeout * 1e6)).c_str(), 0);
  // As every web request of the game: a TLS peer is always verified (against the system's store).
  av_dict_set(&opts, "tls_verify", "1", 0);
  const std::string source = videoSource(url);
  int err = avformat_open_input(&fmt.p, source.c_str(), nullptr, &opts);
  av_dict_free(&opts);
  if (err < 0) {
    fmt.p = nullptr;  // freed by avformat_open_input on failure
    return fail("cannot open " + url + ": " + avError(err));
  }
  // Gives the stream probing a full stall allowance of its own, however long opening took.
  lastByte = nowNs();
  if ((err = avformat_find_stream_info(fmt.p, nullptr)) < 0) return fail("no streams in " + url + ": " + avError(err));
  const int vs = av_find_best_stream(fmt.p, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (vs < 0) return fail("no picture in " + url);
  const int as = options.sound ? av_find_best_stream(fmt.p, AVMEDIA_TYPE_AUDIO, -1, vs, nullptr, 0) : -1;

  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  if (!openCodec(fmt.p, vs, &video)) return fail("cannot decode the picture of " + url);
  SwrContext* swr = nullptr;
  // Sound is optional: if its codec or resampler cannot be set up, audio ends up null, its packets
  // are skipped and the pictures play on.
  if (as >= 0 && openCodec(fmt.p, as, &audio)) {
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, options.soundChannels);
    if (swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, options.soundRate, &audio->ch_layout,
                            audio->sample_fmt, audio->sample_rate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
      swr_free(&swr);
      avcodec_free_context(&audio);
    }
    av_channel_layout_uninit(&outLayout);
  }
  {
    std::lock_guard lock(m);
    state = State::Playing;
  }
  const double videoBase = av_q2d(fmt.p->streams[vs]->time_base);
  AvPtr<SwsContext, freeSws> sws;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // One packet may yield several frames or none, so this receives until the codec has no more to
  // give. It can block inside pushPicture while the queue is full.
  auto drain = [&](AVCodecContext* ctx, bool isVideo) {
    while (!stop && avcodec_receive_frame(ctx, frame) == 0) {
      if (isVideo)
        pushPicture(frame, &sws.p, videoBase);
      else
        pushSound(frame, swr);
      av_frame_unref(frame);
      // Waiting for room is not the network going quiet.
      lastByte = nowNs();
    }
  };
  std::string failure;
  while (!stop) {
    err = av_read_frame(fmt.p, pkt);
    if (err == AVERROR_EOF) break;
    if (err < 0) {
      if (!stop) failure = "reading " + url + ": " + avError(err);
      break;
    }
    lastByte = nowNs();
    // Packets of any other stream get a null context and are simply released.
    AVCodecContext* ctx = pkt->stream_index == vs ? video : (audio && pkt->stream_index == as ? audio : nullptr);
    if (ctx && avcodec_send_packet(ctx, pkt) >= 0) drain(ctx, ctx == video);
    av_packet_unref(pkt);
  }
  // A null packet tells a codec that no more input follows, which makes it release the frames it
  // was holding back for reordering or delay.
  if (failure.empty() && !stop) {
    // What the decoders still hold once the file has ended.
    avcodec_send_packet(video, nullptr);
    drain(video, true);
    if (audio) {
      avcodec_send_packet(audio, nullptr);
      drain(audio, false);
    }
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  swr_free(&swr);
  avcodec_free_context(&audio);
  avcodec_free_context(&video);
  if (!failure.empty()) return fail(failure);
  std::lock_guard lock(m);
  if (state == State::Playing) state = State::Ended;
}

// The thread starts last because run() reads the url and options without a lock; neither is
// changed afterwards.
VideoDecoder::VideoDecoder(std::string url, Options options) : impl_(std::make_unique<Impl>()) {
  // What goes wrong is told by error() and the game's log, not by FFmpeg on the terminal.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  impl_->url = std::move(url);
  impl_->options = options;
  impl_->thread = std::thread([d = impl_.get()] { d->run(); });
}

// Taking the mutex before notifying closes a gap: a decoder that has just seen stop as false still
// holds it until it sleeps, so it cannot miss the wake-up.
VideoDecoder::~VideoDecoder() {
  impl_->stop = true;
  {
    std::lock_guard lock(impl_->m);
    impl_->room.notify_all();
  }
  impl_->thread.join();
}

VideoDecoder::State VideoDecoder::state() const {
  std::lock_guard lock(impl_->m);
  return impl_->state;
}

std::string VideoDecoder::error() const {
  std::lock_guard lock(impl_->m);
  return impl_->error;
}

const std::string& VideoDecoder::url() const { return impl_->url; }

// With pictures queued at 0.00, 0.04, 0.08 and 0.12 and t = 0.1, three are due: the one at 0.08 is
// handed out, two count as dropped and 0.12 stays. Relies on the queue being in time order.
bool VideoDecoder::takePicture(double t, VideoPicture& out) {
  std::lock_guard lock(impl_->m);
  auto& q = impl_->pictures;
  size_t due = 0;
  while (due < q.size() && q[due].time <= t) due++;
  if (due == 0) return false;
  impl_->dropped += static_cast<int64_t>(due - 1);
  out = std::move(q[due - 1]);
  q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(due));
  impl_->lastTaken = out.time;
  impl_->room.notify_all();
  return true;
}

// Queue and state are read under one lock, so a last picture pushed just before the state turns
// Ended is not overlooked.
bool VideoDecoder::morePictures() const {
  std::lock_guard lock(impl_->m);
  return !impl_->pictures.empty() || impl_->state == State::Opening || impl_->state == State::Playing;
}

// Never waits for the decoder: an empty queue returns 0.
size_t VideoDecoder::readSound(int16_t* out, size_t samples) {
  std::lock_guard lock(impl_->soundM);
  auto& s = impl_->sound;
  const size_t n = std::min(samples, s.size());
  std::copy(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n), out);
  s.erase(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

int64_t VideoDecoder::picturesDecoded() const {
  std::lock_guard lock(impl_->m);
  return impl_->decoded;
}

// A negative cpuAtEnd means the thread has not recorded its final figure, so its live clock is
// read instead. The thread may finish in between and make that reading fail, hence the second look
// at cpuAtEnd.
double VideoDecoder::cpuSeconds() const {
  if (double end = impl_->cpuAtEnd; end >= 0) return end;
  clockid_t id;
  timespec ts{};
  if (pthread_getcpuclockid(impl_->thread.native_handle(), &id) != 0 || clock_gettime(id, &ts) != 0)
    return impl_->cpuAtEnd < 0 ? 0 : impl_->cpuAtEnd.load();
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

int64_t VideoDecoder::picturesDropped() const {
  std::lock_guard lock(impl_->m);
  return impl_->dropped;
}

}  // namespace mv
