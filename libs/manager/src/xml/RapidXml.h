// rapidxml's side of xml::Document, for the sources that work on its nodes directly: the library
// header and the conversions between rapidxml's node types and ours. Public headers include
// XmlDocument.h, which only declares rapidxml's node classes.
#pragma once

#include "xml/XmlDocument.h"

#include <rapidxml/rapidxml.hpp>

namespace xml {

NodeType convNodeType(rapidxml::node_type type);
rapidxml::node_type convNodeType(NodeType type);

} // namespace xml
