// Role table queries, the engine's default roles and their saved form.
#include "input/key_config.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace velmora {
namespace {

// The field id under which Serialize writes the role map and Deserialize seeks it.
constexpr std::uint32_t kFieldRoles = 1;

// The query is a member pointer, so one loop serves both IsDecide and IsDown, and calls through it
// stay virtual so a derived input's overrides apply. Wheel notches are queried by code because
// they never sit in the set.
bool AnyKey(const CKeyConfig::TRoleKeys& entry, CInputBase& input, bool (CInputBase::*query)(int)) {
  if (entry.wheelUp && (input.*query)(kKeyWheelUp)) return true;
  if (entry.wheelDown && (input.*query)(kKeyWheelDown)) return true;
  return std::any_of(entry.keys.begin(), entry.keys.end(),
                     [&](std::int32_t code) { return (input.*query)(code); });
}

}  // namespace

// operator[] leaves an empty entry, so Find returns non-null afterwards and a cleared role differs
// from one never configured.
void CKeyConfig::ClearRole(std::int32_t role) { roles_[role] = TRoleKeys{}; }

bool CKeyConfig::AddKey(std::int32_t role, std::int32_t code) {
  // A refused code returns before roles_[role] is touched, so it creates no entry.
  if (!IsKeyCode(code)) return false;
  TRoleKeys& entry = roles_[role];
  if (code == kKeyWheelUp) {
    entry.wheelUp = true;
  } else if (code == kKeyWheelDown) {
    entry.wheelDown = true;
  } else {
    entry.keys.insert(code);
  }
  return true;
}

const CKeyConfig::TRoleKeys* CKeyConfig::Find(std::int32_t role) const {
  const auto it = roles_.find(role);
  return it == roles_.end() ? nullptr : &it->second;
}

bool CKeyConfig::RoleTriggered(std::int32_t role, CInputBase& input) const {
  const TRoleKeys* entry = Find(role);
  return entry != nullptr && AnyKey(*entry, input, &CInputBase::IsDecide);
}

bool CKeyConfig::RoleHeld(std::int32_t role, CInputBase& input) const {
  const TRoleKeys* entry = Find(role);
  return entry != nullptr && AnyKey(*entry, input, &CInputBase::IsDown);
}

CVelmoraKeyConfig::CVelmoraKeyConfig() { SetDefaults(); }

void CVelmoraKeyConfig::SetDefaults() {
  // 136 is the wheel up, 137 the wheel down; 139/140 touches with two and
  // three fingers, 143 a long press, 151-154 flicks.
  static const std::vector<std::int32_t> kShowWindow = {1,  137, 13,  2,   27,  32,  136, 38,  40, 65,
                                                      16, 17,  139, 154, 151, 153, 143, 152, 140};
  // Roles 4 and 10 share kShowWindow.
  static const std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> kTable = {
      {0, {1, 137, 13}},
      {1, {2, 27, 139}},
      {2, {2, 27, 139}},
      {3, {32, 154}},
      {4, kShowWindow},
      {5, {136, 38, 151}},
      {6, {2, 27, 139}},
      {7, {136, 38, 151}},
      {8, {137, 40, 153}},
      {9, {65, 143}},
      {10, kShowWindow},
      {11, {2, 27, 32, 136, 38, 40, 65, 16, 17, 139, 154, 151, 153, 143, 152, 140}},
      {12, {16, 152}},
      {13, {1, 137, 13, 2, 27, 32, 136, 38, 40, 65, 16, 17, 139, 154, 151, 153}},
      {14, {17}},
  };
  // Roles missing from the table are dropped, and duplicate codes collapse in the set.
  ClearAll();
  for (const auto& [role, keys] : kTable) {
    ClearRole(role);
    for (std::int32_t code : keys) AddKey(role, code);
  }
}

bool CVelmoraKeyConfig::RoleTriggered(std::int32_t role, CInputBase& input) const {
  const TRoleKeys* entry = Find(role);
  if (entry == nullptr) return false;
  // This check runs only when the role holds Enter. It then vetoes the whole role for the frame,
  // even when another of its keys decided.
  if (entry->keys.count(kKeyEnter) != 0 && input.IsDown(kKeyAlt) && input.IsDecide(kKeyEnter)) return false;
  return CKeyConfig::RoleTriggered(role, input);
}

void CVelmoraKeyConfig::Serialize(CSerializer& s) const {
  s.WriteCount(roles_.size(), kFieldRoles);
  for (const auto& [role, entry] : roles_) {
    // The flags are merged into a copy, leaving the table untouched. The set writes its codes in
    // ascending order, with 136 and 137 among them.
    std::set<std::int32_t> codes = entry.keys;
    if (entry.wheelUp) codes.insert(kKeyWheelUp);
    if (entry.wheelDown) codes.insert(kKeyWheelDown);
    s.WriteInt(role);
    s.WriteCount(codes.size());
    for (std::int32_t code : codes) s.WriteInt(code);
  }
}

void CVelmoraKeyConfig::Deserialize(CSerializer& s) {
  if (!s.IsCompact() && s.SeekField(kFieldRoles)) return;  // absent: keep the table
  const std::size_t roleCount = s.ReadCount();
  // The table is cleared only after the count is read. A role whose codes are all refused still
  // exists, empty, through ClearRole.
  roles_.clear();
  for (std::size_t i = 0; i < roleCount; ++i) {
    std::int32_t role = 0;
    // A failed role read stops the load and keeps the roles read so far.
    if (!s.ReadInt(role)) break;
    ClearRole(role);
    const std::size_t keyCount = s.ReadCount();
    for (std::size_t k = 0; k < keyCount; ++k) {
      std::int32_t code = -1;
      // A failed code read ends this role only, and the outer loop moves on to the next role.
      if (!s.ReadInt(code)) break;
      AddKey(role, code);
    }
  }
}

}  // namespace velmora
