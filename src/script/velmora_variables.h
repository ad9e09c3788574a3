// CVelmoraVariables: the engine's variable store. Name prefixes decide what is
// saved where ("g." global, "s." system, "t." never, others per game slot);
// local scopes hold macro parameters for the length of a call; writes to
// globals mark them for the next global save.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "save/serializer.h"
#include "script/compute.h"

namespace velmora {

class CVelmoraVariables : public CCompute, public ISerializable {
 public:
  explicit CVelmoraVariables(int charsetMode);
  ~CVelmoraVariables() override;

  // Reads look in the top local scope first, then in the engine map.
  CVariant* Find(std::string_view name) override;
  std::int32_t GetInt(std::string_view name) override;
  std::string GetText(std::string_view name) override;
  // Writes always go to the engine map. Writing the value a variable already
  // holds changes nothing; any other write to a "g." name sets GlobalChanged.
  void SetInt(std::string_view name, std::int32_t number) override;
  void SetText(std::string_view name, std::string text) override;
  // As CVariables, except that "" keeps the "s." variables.
  void Delete(std::string_view name) override;

  // Removes everything but the "g." and "s." variables (reset, slot load).
  void ClearGame();

  void PushScope();
  void PopScope();  // nothing when no scope is open
  std::size_t ScopeDepth() const { return scopes_.size(); }
  // Stores a macro parameter in the top scope; nothing when none is open.
  void SetScopeText(std::string_view name, std::string text);

  bool GlobalChanged() const { return globalChanged_; }
  void SetGlobalChanged(bool changed) { globalChanged_ = changed; }

  // Every variable whose name begins with `prefix`, as text (the global and
  // system save files hold these).
  std::map<std::string, std::string> TextsWithPrefix(std::string_view prefix) const;

  // The game part: every variable outside "g.", "s." and "t." as text, then
  // the local scopes, bottom first.
  void Serialize(CSerializer& s) const override;
  void Deserialize(CSerializer& s) override;

 protected:
  CVariant& ExpressionVariable(std::string_view name) override;

 private:
  CVariant* FindInTopScope(std::string_view name);
  // Decides whether a write of a value equal to `same` is a change and marks
  // globals; false when nothing is to be written.
  template <class Same>
  bool PrepareWrite(std::string_view name, Same same);

  std::vector<std::unique_ptr<CVelmoraVariables>> scopes_;
  bool globalChanged_ = false;
  bool isScope_ = false;
};

}  // namespace velmora
