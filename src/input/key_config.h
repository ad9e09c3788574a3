// Key configuration: which keys trigger each numbered input role.
// CKeyConfig holds the table; CVelmoraKeyConfig adds the engine's defaults,
// its saved form and the Alt+Enter exclusion.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "input/input_base.h"
#include "save/serializer.h"

namespace velmora {

class CKeyConfig {
 public:
  // Wheel notches (136, 137) are flags, never members of the key set.
  struct TRoleKeys {
    std::set<std::int32_t> keys;
    bool wheelUp = false;
    bool wheelDown = false;
    bool operator==(const TRoleKeys&) const = default;
  };

  virtual ~CKeyConfig() = default;

  // The role loses all its keys and both wheel flags.
  void ClearRole(std::int32_t role);
  // 136 sets the wheel-up flag, 137 the wheel-down flag; other codes 0-319
  // join the set. A code outside the table is refused (false).
  bool AddKey(std::int32_t role, std::int32_t code);
  void ClearAll() { roles_.clear(); }

  // A key of the role decided this frame (wheel flags through 136/137).
  virtual bool RoleTriggered(std::int32_t role, CInputBase& input) const;
  // A key of the role is down.
  bool RoleHeld(std::int32_t role, CInputBase& input) const;

  const std::map<std::int32_t, TRoleKeys>& Roles() const { return roles_; }
  // Nullptr when the role has never been configured.
  const TRoleKeys* Find(std::int32_t role) const;

 protected:
  std::map<std::int32_t, TRoleKeys> roles_;
};

class CVelmoraKeyConfig : public CKeyConfig, public ISerializable {
 public:
  // Starts with the default role table.
  CVelmoraKeyConfig();

  // Never true for a role holding Enter while Alt is down and Enter
  // decides: Alt+Enter belongs to the window.
  bool RoleTriggered(std::int32_t role, CInputBase& input) const override;

  // Field 1: map of role to key codes, the wheel flags written as 136 and
  // 137 so that they survive a save. Reading replaces the table when the
  // field is present; codes outside 0-319 are dropped.
  void Serialize(CSerializer& s) const override;
  void Deserialize(CSerializer& s) override;

  void SetDefaults();
};

}  // namespace velmora
