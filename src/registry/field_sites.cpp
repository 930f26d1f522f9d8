// The field sites of a context (see registry/field_sites.h).
#include "registry/field_sites.h"

#include <cstring>

#include "text/contract.h"
#include "text/local_ref.h"

// The registry's count, which Java writes with a volatile store after each
// change.
static int64_t CountNow(const FieldSite *site) {
  return __atomic_load_n(site->count, __ATOMIC_ACQUIRE);
}

enum { FIELD_SITE_PENALTY_MAX = 1023 };

static void Release(JNIEnv *env, FieldSites *sites, FieldSite *site) {
  if (site->bean == nullptr) return;
  env->DeleteGlobalRef(site->bean);
  env->DeleteGlobalRef(site->changes);
  if (site->served == 0) {
    sites->skip = sites->penalty;
    sites->penalty = sites->penalty * 2 + 1;
    if (sites->penalty > FIELD_SITE_PENALTY_MAX)
      sites->penalty = FIELD_SITE_PENALTY_MAX;
  }
  std::memset(site, 0, sizeof *site);
  --sites->used;
}

static void ReleaseAll(JNIEnv *env, FieldSites *sites) {
  for (FieldSite &site : sites->sites) Release(env, sites, &site);
}

static int SameTexts(const FieldSite *site, const RXSTRING *argv) {
  for (int i = 0; i < 3; ++i) {
    if (argv[i].strptr == nullptr || argv[i].strlength != site->lengths[i] ||
        std::memcmp(argv[i].strptr, site->texts[i], site->lengths[i]) != 0)
      return 0;
  }
  return 1;
}

// The decimal text of `value`, as Java's Long.toString writes it; its
// length.
static int WholeText(int64_t value, char *text) {
  char digits[FIELD_SITE_VALUE_SIZE];
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value)
                                 : static_cast<uint64_t>(value);
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int length = 0;
  if (value < 0) text[length++] = '-';
  while (count > 0) text[length++] = digits[--count];
  return length;
}

// The site's field of its bean, as the command's result formats it: a
// whole number's decimal text, a boolean as "1" or "0".
static int ReadValue(JNIEnv *env, const FieldSite *site, char *text) {
  switch (site->kind) {
    case org_telvix_bsf_engines_rexx_BsfCallFrame_FIELD_BOOLEAN:
      text[0] = env->GetBooleanField(site->bean, site->field) ? '1' : '0';
      return 1;
    case org_telvix_bsf_engines_rexx_BsfCallFrame_FIELD_LONG:
      return WholeText(env->GetLongField(site->bean, site->field), text);
    case org_telvix_bsf_engines_rexx_BsfCallFrame_FIELD_SHORT:
      return WholeText(env->GetShortField(site->bean, site->field), text);
    case org_telvix_bsf_engines_rexx_BsfCallFrame_FIELD_BYTE:
      return WholeText(env->GetByteField(site->bean, site->field), text);
    default:
      return WholeText(env->GetIntField(site->bean, site->field), text);
  }
}

int ReadFieldSite(JNIEnv *env, FieldSites *sites, ULONG argc,
                  const RXSTRING *argv, char *text) {
  FieldSite *match = nullptr;
  for (FieldSite &site : sites->sites) {
    if (site.bean == nullptr) continue;
    if (CountNow(&site) != site.seen)
      Release(env, sites, &site);
    else if (argc == 3 && SameTexts(&site, argv))
      match = &site;
  }
  if (match == nullptr) return -1;
  // The recorder, once started, stays so: from then on every call goes to
  // Java, which makes its event.
  if (env->GetStaticBooleanField(sites->recorder, sites->recorderStarted)) {
    ReleaseAll(env, sites);
    sites->state = FIELD_SITES_CLOSED;
    return -1;
  }
  ++match->served;
  sites->penalty = 0;
  return ReadValue(env, match, text);
}

// The frame's fields that taking a site reads.
struct FrameField {
  jfieldID FieldSites::*id;
  const char *name;
  const char *signature;
};
static const FrameField frameFields[] = {
    {&FieldSites::siteBean, KELVANE_FIELD_SITE_BEAN, KELVANE_SIG_SITE_BEAN},
    {&FieldSites::siteField, KELVANE_FIELD_SITE_FIELD, KELVANE_SIG_SITE_FIELD},
    {&FieldSites::siteChanges, KELVANE_FIELD_SITE_CHANGES,
     KELVANE_SIG_SITE_CHANGES},
    {&FieldSites::siteCount, KELVANE_FIELD_SITE_COUNT, KELVANE_SIG_SITE_COUNT},
    {&FieldSites::siteKind, KELVANE_FIELD_SITE_KIND, KELVANE_SIG_SITE_KIND}};

// The members that taking a site reads, looked up when the first site is
// offered; the sites stay closed when any is missing.
static void LookUpMembers(JNIEnv *env, FieldSites *sites, jobject frame) {
  sites->state = FIELD_SITES_CLOSED;
  LocalRef<jclass> type(env, env->GetObjectClass(frame));
  LocalRef<jclass> recorder(env, env->FindClass(KELVANE_CLASS_FLIGHT_RECORDER));
  if (type && recorder) {
    for (const FrameField &field : frameFields) {
      sites->*field.id =
          env->GetFieldID(type.get(), field.name, field.signature);
      if (sites->*field.id == nullptr) break;
    }
  }
  // siteKind, the table's last, is found only when every field is.
  if (sites->siteKind != nullptr)
    sites->recorderStarted =
        env->GetStaticFieldID(recorder.get(), KELVANE_FIELD_RECORDER_STARTED,
                              KELVANE_SIG_RECORDER_STARTED);
  if (sites->recorderStarted == nullptr) {
    env->ExceptionClear();
    return;
  }
  sites->recorder = static_cast<jclass>(env->NewGlobalRef(recorder.get()));
  if (sites->recorder != nullptr) sites->state = FIELD_SITES_OPEN;
}

// The site for the call's texts: the one that has them, else a free one,
// else the next in turn, released.
static FieldSite *PlaceFor(JNIEnv *env, FieldSites *sites,
                           const RXSTRING *argv) {
  FieldSite *free = nullptr;
  for (FieldSite &site : sites->sites) {
    if (site.bean == nullptr) {
      if (free == nullptr) free = &site;
    } else if (SameTexts(&site, argv)) {
      Release(env, sites, &site);
      return &site;
    }
  }
  if (free != nullptr) return free;
  FieldSite *site = &sites->sites[sites->next++ % FIELD_SITE_COUNT];
  Release(env, sites, site);
  return site;
}

// Fills `site` from the frame's offer; 0, the site left free, when a
// reference cannot be had or the counter's memory is not what the frame
// promised.
static int Take(JNIEnv *env, FieldSites *sites, jobject frame,
                const RXSTRING *argv, FieldSite *site) {
  LocalRef<jobject> bean(env, env->GetObjectField(frame, sites->siteBean));
  LocalRef<jobject> field(env, env->GetObjectField(frame, sites->siteField));
  LocalRef<jobject> changes(env,
                            env->GetObjectField(frame, sites->siteChanges));
  if (!bean || !field || !changes) return 0;
  void *count = env->GetDirectBufferAddress(changes.get());
  if (count == nullptr ||
      reinterpret_cast<uintptr_t>(count) % sizeof(int64_t) != 0 ||
      env->GetDirectBufferCapacity(changes.get()) <
          static_cast<jlong>(sizeof(int64_t)))
    return 0;
  site->field = env->FromReflectedField(field.get());
  site->kind = static_cast<char>(env->GetByteField(frame, sites->siteKind));
  site->seen = env->GetLongField(frame, sites->siteCount);
  site->count = static_cast<const int64_t *>(count);
  site->bean = env->NewGlobalRef(bean.get());
  site->changes = env->NewGlobalRef(changes.get());
  if (site->field == nullptr || site->bean == nullptr ||
      site->changes == nullptr) {
    env->ExceptionClear();
    if (site->bean != nullptr) env->DeleteGlobalRef(site->bean);
    if (site->changes != nullptr) env->DeleteGlobalRef(site->changes);
    std::memset(site, 0, sizeof *site);
    return 0;
  }
  for (int i = 0; i < 3; ++i) {
    site->lengths[i] = static_cast<uint32_t>(argv[i].strlength);
    std::memcpy(site->texts[i], argv[i].strptr, argv[i].strlength);
  }
  ++sites->used;
  return 1;
}

void LearnFieldSite(JNIEnv *env, FieldSites *sites, jobject frame, ULONG argc,
                    const RXSTRING *argv) {
  if (sites->state == FIELD_SITES_UNKNOWN) LookUpMembers(env, sites, frame);
  int fits = sites->state == FIELD_SITES_OPEN && argc == 3;
  for (ULONG i = 0; fits && i < 3; ++i)
    fits =
        argv[i].strptr != nullptr && argv[i].strlength <= FIELD_SITE_TEXT_SIZE;
  if (fits && sites->skip > 0) {
    --sites->skip;
    fits = 0;
  }
  if (fits) Take(env, sites, frame, argv, PlaceFor(env, sites, argv));
  // The frame keeps no bean once it has been offered.
  if (sites->siteBean != nullptr)
    env->SetObjectField(frame, sites->siteBean, nullptr);
}

void ReleaseFieldSites(JNIEnv *env, FieldSites *sites) {
  ReleaseAll(env, sites);
  if (sites->recorder != nullptr) env->DeleteGlobalRef(sites->recorder);
  sites->recorder = nullptr;
}
