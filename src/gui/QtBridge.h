// Small bridges between Qt and the core: its standard strings as Qt text and back, and the
// object names by which the settings file and the tests find a page's widgets.
#pragma once

#include <QString>
#include <string>

namespace tarnfox {

inline QString Q(const std::string& text) { return QString::fromStdString(text); }
inline std::string S(const QString& text) { return text.toStdString(); }

template <typename T>
T* Named(T* object, const char* name) {
  object->setObjectName(name);
  return object;
}

}  // namespace tarnfox
