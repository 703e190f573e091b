/*
 * Locates the catalog files, reads one whole file into a string through POSIX calls, renders
 * DataError, and parses catalog JSON. Each parser first checks the text against a constant Shape
 * that lists every member with its value shape and presence, then moves the fields out of the
 * checked value into plain structs. The four name catalogs share one template that differs only by
 * record Shape and conversion function. The state file is read against its own Shape: the same
 * three header strings plus the numbered names of "modifier_states".
 */
#include "core/catalog/directory.h"

#include "util/os_error.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "core/json/fields.h"

namespace vesk::data {

// For example, directory "data" and kind "heroes" give "data/heroes.json"; the kind is not checked
// against kKinds.
std::filesystem::path catalog_path(const std::filesystem::path& directory, std::string_view kind) {
  std::string name(kind);
  name += ".json";
  return directory / name;
}

namespace {

// Pairs the errno value with the text util::os_error_text gives for it.
IoError os_error(int code) { return IoError{code, util::os_error_text(code)}; }

// Closes the descriptor on every way out.
struct Descriptor {
  // Negative when open failed; the destructor then skips close.
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

util::Expected<std::string, IoError> read_file(const std::filesystem::path& path) {
  // O_CLOEXEC keeps the descriptor from passing into programs started by exec.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return util::unexpected(os_error(errno));
  // fstat serves only to size the reservation below.
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return util::unexpected(os_error(errno));
  std::string text;
  try {
    // The size is a hint only: the file may change while it is read.
    if (S_ISREG(info.st_mode) && info.st_size > 0) text.reserve(static_cast<size_t>(info.st_size));
    // A 64 KiB stack buffer; each read appends exactly the bytes it returned, so short reads are
    // handled by looping.
    char buffer[1 << 16];
    while (true) {
      const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
      if (got < 0) {
        // A read interrupted by a signal is retried rather than reported as an error.
        if (errno == EINTR) continue;
        return util::unexpected(os_error(errno));
      }
      // Only a zero-byte read, end of file, ends the loop.
      if (got == 0) break;
      text.append(buffer, static_cast<size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    // Allocation failures from reserve or append become ENOMEM, so running out of memory comes
    // back as an IoError instead of an exception.
    return util::unexpected(os_error(ENOMEM));
  } catch (const std::length_error&) {
    return util::unexpected(os_error(ENOMEM));
  }
  return text;
}

// Render has one overload per alternative, so std::visit picks the prefix by which one is held; a
// Message is returned without a prefix.
std::string DataError::to_string() const {
  struct Render {
    std::string operator()(const Io& e) const { return "vesk-data IO error: " + e.error.text; }
    std::string operator()(const Json& e) const { return "invalid vesk-data JSON: " + e.error.message; }
    std::string operator()(const Message& e) const { return e.text; }
  };
  return std::visit(Render{}, v_);
}

namespace {

using json::Member;
using json::Presence;
using json::Shape;

// hero_id is the only optional id of the four record kinds; to_hero keeps it missing as nullopt
// rather than 0.
constexpr Member kHeroMembers[] = {
    {"hero_id", &json::kI64, Presence::Optional},
    {"hero_name", &json::kString, Presence::Required},
    {"display_name", &json::kString, Presence::Optional},
};
constexpr Shape kHero = json::record("struct Hero", "struct Hero with 3 elements", kHeroMembers);

constexpr Member kAbilityMembers[] = {
    {"ability_id", &json::kU32, Presence::Required},
    {"ability_name", &json::kString, Presence::Required},
    {"display_name", &json::kString, Presence::Optional},
};
constexpr Shape kAbility =
    json::record("struct Ability", "struct Ability with 3 elements", kAbilityMembers);

constexpr Member kModifierMembers[] = {
    {"modifier_id", &json::kU32, Presence::Required},
    {"modifier_name", &json::kString, Presence::Required},
    {"qualified_modifier_id", &json::kU32, Presence::Required},
    {"qualified_modifier_name", &json::kString, Presence::Required},
};
constexpr Shape kModifier =
    json::record("struct Modifier", "struct Modifier with 4 elements", kModifierMembers);

// Of the definition object only "_class" is described, and even that may be absent.
constexpr Member kMiscDefinitionMembers[] = {
    {"_class", &json::kString, Presence::Optional},
};
constexpr Shape kMiscDefinition = json::record(
    "struct MiscDefinition", "struct MiscDefinition with 1 element", kMiscDefinitionMembers);

constexpr Member kMiscMembers[] = {
    {"misc_id", &json::kU32, Presence::Required},
    {"misc_name", &json::kString, Presence::Required},
    {"definition", &kMiscDefinition, Presence::Required},
};
constexpr Shape kMisc = json::record("struct Misc", "struct Misc with 3 elements", kMiscMembers);

// Each file's "records" member is an array of that kind's record Shape.
constexpr Shape kHeroes = json::sequence_of(&kHero);
constexpr Shape kAbilities = json::sequence_of(&kAbility);
constexpr Shape kModifiers = json::sequence_of(&kModifier);
constexpr Shape kMiscs = json::sequence_of(&kMisc);

// The file record of the name view; only the record type of "records" differs by kind.
constexpr std::array<Member, 4> name_catalog_members(const Shape* records) {
  // Every name catalog has the same four members; only the Shape of "records" is passed in.
  return {{
      {"catalog", &json::kString, Presence::Required},
      {"client_version", &json::kString, Presence::Required},
      {"source_commit", &json::kString, Presence::Required},
      {"records", records, Presence::Required},
  }};
}
// Each kind gets its own named array, built at compile time, from which its catalog Shape below is
// made.
constexpr auto kHeroCatalogMembers = name_catalog_members(&kHeroes);
constexpr auto kAbilityCatalogMembers = name_catalog_members(&kAbilities);
constexpr auto kModifierCatalogMembers = name_catalog_members(&kModifiers);
constexpr auto kMiscCatalogMembers = name_catalog_members(&kMiscs);

// The four catalog Shapes share this name and description and differ only in their members.
constexpr std::string_view kCatalogLength = "struct Catalog with 4 elements";
constexpr Shape kHeroCatalog = json::record("struct Catalog", kCatalogLength, kHeroCatalogMembers);
constexpr Shape kAbilityCatalog =
    json::record("struct Catalog", kCatalogLength, kAbilityCatalogMembers);
constexpr Shape kModifierCatalog =
    json::record("struct Catalog", kCatalogLength, kModifierCatalogMembers);
constexpr Shape kMiscCatalog = json::record("struct Catalog", kCatalogLength, kMiscCatalogMembers);

// The state file has the same three header members as the name catalogs, with "modifier_states" in
// place of "records".
constexpr Member kFileMembers[] = {
    {"catalog", &json::kString, Presence::Required},
    {"client_version", &json::kString, Presence::Required},
    {"source_commit", &json::kString, Presence::Required},
    {"modifier_states", &json::kNumberedNames, Presence::Section},
};
constexpr Shape kFile = json::record("struct File", "struct File with 4 elements", kFileMembers);

Hero to_hero(json::Value& v) {
  return Hero{json::optional_i64(v, "hero_id"), json::take_string(v, "hero_name"),
              json::take_optional_string(v, "display_name")};
}

Ability to_ability(json::Value& v) {
  // The Shape marks ability_id Required, so after json::read succeeds it is present; value_or(0)
  // gives 0 only where optional_u32 returns no value.
  return Ability{json::optional_u32(v, "ability_id").value_or(0), json::take_string(v, "ability_name"),
                 json::take_optional_string(v, "display_name")};
}

Modifier to_modifier(json::Value& v) {
  return Modifier{json::optional_u32(v, "modifier_id").value_or(0),
                  json::take_string(v, "modifier_name"),
                  json::optional_u32(v, "qualified_modifier_id").value_or(0),
                  json::take_string(v, "qualified_modifier_name")};
}

// The Shape requires "definition", yet the null check still guards member; a missing "_class"
// leaves class_name as nullopt.
Misc to_misc(json::Value& v) {
  Misc misc{json::optional_u32(v, "misc_id").value_or(0), json::take_string(v, "misc_name"), {}};
  if (json::Value* definition = json::member(v, "definition")) {
    misc.definition.class_name = json::take_optional_string(*definition, "_class");
  }
  return misc;
}

// Returns early with the JSON error when the text fails its Shape, then moves the header strings
// and converts each record in file order, so records keep their order.
template <class R>
util::Expected<Catalog<R>, json::JsonError> parse_catalog(std::string_view text, const Shape& shape,
                                                          R (*convert)(json::Value&)) {
  VESK_TRY_ASSIGN(json::Value file, json::read(text, shape));
  Catalog<R> catalog;
  catalog.catalog = json::take_string(file, "catalog");
  catalog.client_version = json::take_string(file, "client_version");
  catalog.source_commit = json::take_string(file, "source_commit");
  // take_array moves the records out of the value; the reservation avoids regrowth while
  // converting.
  std::vector<json::Value> records = json::take_array(file, "records");
  catalog.records.reserve(records.size());
  for (json::Value& record : records) catalog.records.push_back(convert(record));
  return catalog;
}

}  // namespace

// Each public parser pairs one kind's catalog Shape with its conversion function.
util::Expected<Catalog<Hero>, json::JsonError> parse_heroes(std::string_view text) {
  return parse_catalog(text, kHeroCatalog, &to_hero);
}
util::Expected<Catalog<Ability>, json::JsonError> parse_abilities(std::string_view text) {
  return parse_catalog(text, kAbilityCatalog, &to_ability);
}
util::Expected<Catalog<Modifier>, json::JsonError> parse_modifiers(std::string_view text) {
  return parse_catalog(text, kModifierCatalog, &to_modifier);
}
util::Expected<Catalog<Misc>, json::JsonError> parse_misc(std::string_view text) {
  return parse_catalog(text, kMiscCatalog, &to_misc);
}

// Reads the header like parse_catalog, but turns "modifier_states" into a map from state number to
// name.
util::Expected<File, json::JsonError> parse_state_file(std::string_view text) {
  VESK_TRY_ASSIGN(json::Value file, json::read(text, kFile));
  return File{json::take_string(file, "catalog"), json::take_string(file, "client_version"),
              json::take_string(file, "source_commit"),
              json::take_numbered_names(file, "modifier_states")};
}

}  // namespace vesk::data
