// Redirecting the interpreter library's calls; see interpreter_slots_linux.h.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/interpreter_slots_linux.h"
#include "platform/rexx_api.h"

#if defined(__x86_64__)
#define SLOT_RELOC_JUMP R_X86_64_JUMP_SLOT
#define SLOT_RELOC_DATA R_X86_64_GLOB_DAT
#elif defined(__aarch64__)
#define SLOT_RELOC_JUMP R_AARCH64_JUMP_SLOT
#define SLOT_RELOC_DATA R_AARCH64_GLOB_DAT
#elif defined(__i386__)
#define SLOT_RELOC_JUMP R_386_JMP_SLOT
#define SLOT_RELOC_DATA R_386_GLOB_DAT
#endif

#if defined(SLOT_RELOC_JUMP) && defined(__LP64__)
typedef ElfW(Rela) SlotReloc;
#define SLOT_RELOC_TAG DT_RELA
#define SLOT_RELOC_SIZE_TAG DT_RELASZ
#define SLOT_R_SYM ELF64_R_SYM
#define SLOT_R_TYPE ELF64_R_TYPE
#elif defined(SLOT_RELOC_JUMP)
typedef ElfW(Rel) SlotReloc;
#define SLOT_RELOC_TAG DT_REL
#define SLOT_RELOC_SIZE_TAG DT_RELSZ
#define SLOT_R_SYM ELF32_R_SYM
#define SLOT_R_TYPE ELF32_R_TYPE
#endif

#ifdef SLOT_RELOC_JUMP

// The loaded object that holds `inside`: its base, its dynamic section, its
// writable segment (where relocated slots live) and the part of it that is
// read-only after relocation.
struct LoadedObject {
  ElfW(Addr) inside;
  ElfW(Addr) base;
  const ElfW(Dyn) *dynamic;
  ElfW(Addr) dataStart, dataEnd;
  ElfW(Addr) relroStart, relroEnd;
};

// Whether one of the loaded segments of the object holds `address`.
static int SegmentsHold(const struct dl_phdr_info *info, ElfW(Addr) address) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &segment = info->dlpi_phdr[i];
    ElfW(Addr) start = info->dlpi_addr + segment.p_vaddr;
    if (segment.p_type == PT_LOAD && address >= start &&
        address < start + segment.p_memsz)
      return 1;
  }
  return 0;
}

static int FindLoadedObject(struct dl_phdr_info *info, size_t, void *data) {
  LoadedObject *object = static_cast<LoadedObject *>(data);
  if (!SegmentsHold(info, object->inside)) return 0;
  const ElfW(Dyn) *dynamic = nullptr;
  ElfW(Addr) relroStart = 0, relroEnd = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &segment = info->dlpi_phdr[i];
    ElfW(Addr) start = info->dlpi_addr + segment.p_vaddr;
    if (segment.p_type == PT_DYNAMIC)
      dynamic = reinterpret_cast<const ElfW(Dyn) *>(start);
    if (segment.p_type == PT_LOAD && (segment.p_flags & PF_W)) {
      object->dataStart = start;
      object->dataEnd = start + segment.p_memsz;
    }
    if (segment.p_type == PT_GNU_RELRO) {
      relroStart = start;
      relroEnd = start + segment.p_memsz;
    }
  }
  if (dynamic == nullptr) return 0;
  object->base = info->dlpi_addr;
  object->dynamic = dynamic;
  object->relroStart = relroStart;
  object->relroEnd = relroEnd;
  return 1;
}

// The C library keeps some dynamic entries as they are in the file and
// relocates others in place; an address below the base is still relative.
template <typename T>
static const T *DynamicAddress(const LoadedObject &object, ElfW(Addr) value) {
  return reinterpret_cast<const T *>(value < object.base ? value + object.base
                                                         : value);
}

struct SlotTables {
  const ElfW(Sym) *symbols;
  const char *names;
  const SlotReloc *relocs[2];
  size_t relocBytes[2];
  int boundAtLoad;
};

static int ReadSlotTables(const LoadedObject &object, SlotTables *tables) {
  std::memset(tables, 0, sizeof *tables);
  for (const ElfW(Dyn) *entry = object.dynamic; entry->d_tag != DT_NULL;
       ++entry) {
    ElfW(Addr) value = entry->d_un.d_ptr;
    switch (entry->d_tag) {
      case DT_SYMTAB:
        tables->symbols = DynamicAddress<ElfW(Sym)>(object, value);
        break;
      case DT_STRTAB:
        tables->names = DynamicAddress<char>(object, value);
        break;
      case DT_JMPREL:
        tables->relocs[0] = DynamicAddress<SlotReloc>(object, value);
        break;
      case DT_PLTRELSZ:
        tables->relocBytes[0] = entry->d_un.d_val;
        break;
      case DT_PLTREL:
        if (entry->d_un.d_val != SLOT_RELOC_TAG) return 0;
        break;
      case SLOT_RELOC_TAG:
        tables->relocs[1] = DynamicAddress<SlotReloc>(object, value);
        break;
      case SLOT_RELOC_SIZE_TAG:
        tables->relocBytes[1] = entry->d_un.d_val;
        break;
      case DT_BIND_NOW:
        tables->boundAtLoad = 1;
        break;
      case DT_FLAGS:
        if (entry->d_un.d_val & DF_BIND_NOW) tables->boundAtLoad = 1;
        break;
      case DT_FLAGS_1:
        if (entry->d_un.d_val & DF_1_NOW) tables->boundAtLoad = 1;
        break;
      default:
        break;
    }
  }
  return tables->symbols != nullptr && tables->names != nullptr;
}

static const Interposed *InterposedNamed(const Interposed *table, size_t count,
                                         const char *name) {
  for (size_t i = 0; i < count; ++i)
    if (std::strcmp(table[i].name, name) == 0) return &table[i];
  return nullptr;
}

struct Slot {
  void **address;
  const Interposed *entry;
};
enum { SLOTS_MAX = 64 };

// Collects the slots of the interposed functions. A slot bound lazily would
// be rebound by the dynamic linker behind the wrapper's back, so only a
// library bound at load qualifies.
static int CollectSlots(const LoadedObject &object, const SlotTables &tables,
                        const Interposed *table, size_t tableCount, Slot *slots,
                        int *count) {
  if (!tables.boundAtLoad) return 0;
  *count = 0;
  for (int t = 0; t < 2; ++t) {
    size_t n = tables.relocBytes[t] / sizeof(SlotReloc);
    for (size_t i = 0; tables.relocs[t] != nullptr && i < n; ++i) {
      const SlotReloc &reloc = tables.relocs[t][i];
      unsigned type = SLOT_R_TYPE(reloc.r_info);
      if (type != SLOT_RELOC_JUMP && type != SLOT_RELOC_DATA) continue;
      const ElfW(Sym) &symbol = tables.symbols[SLOT_R_SYM(reloc.r_info)];
      if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC &&
          ELF64_ST_TYPE(symbol.st_info) != STT_NOTYPE)
        continue;
      const Interposed *entry =
          InterposedNamed(table, tableCount, tables.names + symbol.st_name);
      if (entry == nullptr) continue;
      // A slot outside the writable segment is not one the linker filled.
      ElfW(Addr) at = object.base + reloc.r_offset;
      if (*count == SLOTS_MAX || at < object.dataStart ||
          at + sizeof(void *) > object.dataEnd)
        return 0;
      slots[(*count)++] = Slot{reinterpret_cast<void **>(at), entry};
    }
  }
  return 1;
}

// Points one slot at its wrapper, opening its page for the write when it is
// read-only after relocation.
static int PatchSlot(const LoadedObject &object, const Slot &slot) {
  ElfW(Addr) at = reinterpret_cast<ElfW(Addr)>(slot.address);
  long page = sysconf(_SC_PAGESIZE);
  ElfW(Addr) pageMask = ~static_cast<ElfW(Addr)>(page - 1);
  // The dynamic linker protects only the whole pages of the read-only part:
  // a last page that the part shares with writable data stays writable, and
  // must stay so.
  int readOnly =
      at >= (object.relroStart & pageMask) && at < (object.relroEnd & pageMask);
  void *pageStart = reinterpret_cast<void *>(at & pageMask);
  if (readOnly && mprotect(pageStart, static_cast<size_t>(page),
                           PROT_READ | PROT_WRITE) != 0)
    return 0;
  __atomic_store_n(slot.address, slot.entry->wrapper, __ATOMIC_RELEASE);
  if (readOnly) mprotect(pageStart, static_cast<size_t>(page), PROT_READ);
  return 1;
}

// The first object the dynamic linker reports is the program itself: 2
// when it holds the address, 1 when not; either ends the walk.
static int IsMainProgram(struct dl_phdr_info *info, size_t, void *data) {
  const LoadedObject *object = static_cast<const LoadedObject *>(data);
  return SegmentsHold(info, object->inside) ? 2 : 1;
}

// The code here stays loaded from now on: the interpreter library calls
// into it for the rest of the process. A library pins itself; a program
// that holds it is loaded for good anyway.
static int PinThisLibrary(void) {
  LoadedObject self;
  std::memset(&self, 0, sizeof self);
  self.inside = reinterpret_cast<ElfW(Addr)>(&PinThisLibrary);
  if (dl_iterate_phdr(IsMainProgram, &self) == 2) return 1;
  Dl_info info;
  if (dladdr(reinterpret_cast<void *>(&PinThisLibrary), &info) == 0 ||
      info.dli_fname == nullptr)
    return 0;
  return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) !=
         nullptr;
}

static int Interpose(const Interposed *table, size_t tableCount) {
  LoadedObject object;
  std::memset(&object, 0, sizeof object);
  object.inside = reinterpret_cast<ElfW(Addr)>(&RexxStart);
  if (dl_iterate_phdr(FindLoadedObject, &object) == 0) return 0;
  SlotTables tables;
  Slot slots[SLOTS_MAX];
  int count = 0;
  if (!ReadSlotTables(object, &tables) ||
      !CollectSlots(object, tables, table, tableCount, slots, &count) ||
      count == 0)
    return 0;
  // Every real function first, from the slots as bound; then the wrappers.
  for (int i = 0; i < count; ++i)
    if (*slots[i].entry->real == nullptr)
      __atomic_store_n(slots[i].entry->real, *slots[i].address,
                       __ATOMIC_RELAXED);
  for (int i = 0; i < count; ++i)
    if (*slots[i].address != *slots[i].entry->real) return 0;
  if (!PinThisLibrary()) return 0;
  // A slot left unpatched after a failed one is harmless to the calls: the
  // wrappers of the others pass them on while nothing asks them otherwise.
  for (int i = 0; i < count; ++i)
    if (!PatchSlot(object, slots[i])) return 0;
  return 1;
}

// Slots of different tables may share a page that is read-only after
// relocation: one table at a time opens and closes it.
static std::mutex interposing;

int InterposeInInterpreter(const Interposed *table, size_t count) {
  std::lock_guard<std::mutex> hold(interposing);
  return Interpose(table, count);
}

#else
int InterposeInInterpreter(const Interposed *, size_t) { return 0; }
#endif
