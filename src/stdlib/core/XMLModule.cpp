// XML: reading, building, changing and writing XML documents through XmlDocument and XmlElement objects
// over pugixml trees. Failures throw with line 0.
//
// Documents are read by libxml2, which holds to XML 1.0 (what xmllint accepts, the module accepts): the
// internal DTD subset is read (its entities expanded, its attribute defaults applied), texts of any
// encoding the document declares come out as UTF-8, and the result is copied into the module's pugixml
// tree. Nothing outside the text is ever read: no external DTD, no external entity, no network. The
// writer is the module's own and writes only what a reader takes back as the same tree.
//
// Several XmlElement objects may stand for one element; a change through any of them is a change of the
// shared element. An element that a program removes from its parent (RemoveChild, SetTextContent) while
// it still holds objects for it lives on, detached, as it would in a tree of shared nodes: pugixml frees
// removed nodes, so such nodes move to a hidden holder of their document until their last object goes.
#include "stdlib/core/XMLModule.h"

#include "language/tree/BuiltinMembers.h"
#include "language/tree/RunState.h"
#include "platform/Utf8.h"
#include "stdlib/core/ModuleSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <limits>
#include <memory>
#include <mutex>
#include <pugixml.hpp>
#include <string>
#include <unicode/utf8.h>
#include <unordered_map>
#include <vector>

namespace tolvarine {

namespace {

constexpr std::string_view kIndent = "    ";
// Deeper documents are written a node a line without indentation: indenting every line by its depth
// would make the text grow with the square of the depth (gigabytes for a chain 30,000 elements deep).
constexpr std::size_t kIndentedDepth = 256;

// ---- Trees ------------------------------------------------------------------------------------------

// Writes nodes as XML that reads back as the same tree. An element whose children are elements,
// comments or processing instructions puts each child on a line of its own, indented by its depth; an
// element with text among its children is written as it stands, as is everything below
// xml:space="preserve", so that no reader sees text that was not there.
class XmlWriter {
public:
    explicit XmlWriter(std::string_view indent) : indent(indent) {}

    void append(std::string_view part) {
        if (tooLarge || part.size() > kMaxTextBytes - text.size()) {
            tooLarge = true;
            return;
        }
        text.append(part);
    }

    // Writes `top` and everything below it, walking the tree's own links (documents may be deeper than
    // the run thread's stack).
    void write(pugi::xml_node top) {
        struct Level {
            bool layout;   // children on lines of their own
            bool preserve; // below xml:space="preserve"
        };
        std::vector<Level> levels;
        pugi::xml_node node = top;
        for (;;) {
            if (!levels.empty() && levels.back().layout) newLine(levels.size());
            if (node.type() == pugi::node_element && node.first_child()) {
                openTag(node);
                bool preserve = !levels.empty() && levels.back().preserve;
                if (pugi::xml_attribute space = node.attribute("xml:space"))
                    preserve = std::string_view(space.value()) == "preserve";
                levels.push_back({!preserve && onlyMarkupChildren(node), preserve});
                node = node.first_child();
                continue;
            }
            writeLeaf(node);
            while (node != top && !node.next_sibling()) {
                node = node.parent();
                if (levels.back().layout) newLine(levels.size() - 1);
                levels.pop_back();
                append("</");
                append(node.name());
                append(">");
            }
            if (node == top) return;
            node = node.next_sibling();
        }
    }

    std::string finish() {
        if (tooLarge) textTooLong(0);
        return std::move(text);
    }

private:
    // Children that may go on lines of their own: elements, comments and processing instructions, an
    // element among them (the reader takes blanks beside elements, and only there, for layout).
    static bool onlyMarkupChildren(pugi::xml_node element) {
        bool hasElement = false;
        for (pugi::xml_node child : element.children()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) return false;
            hasElement = hasElement || child.type() == pugi::node_element;
        }
        return hasElement;
    }

    void newLine(std::size_t depth) {
        append("\n");
        for (std::size_t i = 0; i < depth && !indent.empty(); ++i)
            append(indent);
    }

    // "&" and "<" as entities everywhere; ">" in element text (so that "]]>" cannot occur); CR as a
    // reference (a raw CR reads back as a line feed); in an attribute value also the quote, and tab and
    // line feed, which a reader would turn into blanks.
    void escapedText(std::string_view value, bool inAttribute) {
        std::size_t start = 0;
        for (std::size_t i = 0; i < value.size(); ++i) {
            std::string_view replacement;
            switch (value[i]) {
            case '&':
                replacement = "&amp;";
                break;
            case '<':
                replacement = "&lt;";
                break;
            case '\r':
                replacement = "&#13;";
                break;
            case '>':
                replacement = inAttribute ? "" : "&gt;";
                break;
            case '"':
                replacement = inAttribute ? "&quot;" : "";
                break;
            case '\t':
                replacement = inAttribute ? "&#9;" : "";
                break;
            case '\n':
                replacement = inAttribute ? "&#10;" : "";
                break;
            default:
                break;
            }
            if (replacement.empty()) continue;
            append(value.substr(start, i - start));
            append(replacement);
            start = i + 1;
        }
        append(value.substr(start));
    }

    void openTag(pugi::xml_node element) {
        append("<");
        append(element.name());
        for (pugi::xml_attribute attribute : element.attributes()) {
            append(" ");
            append(attribute.name());
            append("=\"");
            escapedText(attribute.value(), true);
            append("\"");
        }
        append(">");
    }

    void writeLeaf(pugi::xml_node node) {
        switch (node.type()) {
        case pugi::node_element:
            openTag(node);
            append("</");
            append(node.name());
            append(">");
            break;
        case pugi::node_pcdata:
            escapedText(node.value(), false);
            break;
        case pugi::node_cdata: {
            // A section cannot hold its own end: "]]>" is split across two sections.
            std::string_view value = node.value();
            append("<![CDATA[");
            for (std::size_t end; (end = value.find("]]>")) != std::string_view::npos;) {
                append(value.substr(0, end + 2));
                append("]]><![CDATA[");
                value.remove_prefix(end + 2);
            }
            append(value);
            append("]]>");
            break;
        }
        case pugi::node_comment:
            append("<!--");
            append(node.value());
            append("-->");
            break;
        case pugi::node_pi:
            append("<?");
            append(node.name());
            if (*node.value()) {
                append(" ");
                append(node.value());
            }
            append("?>");
            break;
        case pugi::node_declaration:
            append("<?xml");
            for (pugi::xml_attribute attribute : node.attributes()) {
                append(" ");
                append(attribute.name());
                append("=\"");
                append(attribute.value());
                append("\"");
            }
            append("?>");
            break;
        case pugi::node_doctype:
            append(node.value());
            break; // the whole declaration, as the reader wrote it
        default:
            break;
        }
    }

    std::string_view indent;
    std::string text;
    bool tooLarge = false;
};

// One document and every node in it; documents, elements and free-standing elements each have one.
struct XmlTree {
    pugi::xml_document document;
    // Holds removed elements that objects still stand for; made when first needed, never printed.
    pugi::xml_node holder;
    // How many XmlElement objects stand for each node.
    std::unordered_map<pugi::xml_node_struct*, int> heldNodes;

    pugi::xml_node ensureHolder() {
        if (!holder) holder = document.append_child(pugi::node_element);
        return holder;
    }

    // Whether an object stands for the node or for anything below it.
    bool isHeld(pugi::xml_node node) const {
        if (heldNodes.empty()) return false;
        std::vector<pugi::xml_node> pending{node};
        while (!pending.empty()) {
            pugi::xml_node n = pending.back();
            pending.pop_back();
            if (heldNodes.count(n.internal_object())) return true;
            for (pugi::xml_node child : n.children())
                pending.push_back(child);
        }
        return false;
    }

    // Takes a node out of its parent: detached into the holder while objects stand for it, else freed.
    void detach(pugi::xml_node node) {
        if (isHeld(node))
            ensureHolder().append_move(node);
        else
            node.parent().remove_child(node);
    }

    // Frees the detached subtree that holds `node` once no object stands for anything in it.
    void releaseDetached(pugi::xml_node node) {
        if (!holder) return;
        pugi::xml_node top = node;
        while (top && top.parent() != holder)
            top = top.parent();
        if (top && !isHeld(top)) holder.remove_child(top);
    }

    // The document written as indented XML, without a line feed at the end. A document too large for a
    // text is an error, never a text cut short.
    std::string print() const {
        const bool deep =
            std::any_of(document.children().begin(), document.children().end(), [this](pugi::xml_node child) {
                return child != holder && deeperThan(child, kIndentedDepth);
            });
        XmlWriter out(deep ? std::string_view() : kIndent);
        bool first = true;
        for (pugi::xml_node child : document.children()) {
            if (child == holder) continue;
            if (!first) out.append("\n");
            first = false;
            out.write(child);
        }
        return out.finish();
    }

private:
    // Whether nodes lie more than `limit` levels below `top`; walked along the tree's own links.
    static bool deeperThan(pugi::xml_node top, std::size_t limit) {
        std::size_t depth = 0;
        pugi::xml_node node = top;
        for (;;) {
            if (pugi::xml_node child = node.first_child()) {
                node = child;
                if (++depth > limit) return true;
                continue;
            }
            while (node != top && !node.next_sibling()) {
                node = node.parent();
                --depth;
            }
            if (node == top) return false;
            node = node.next_sibling();
        }
    }
};

using TreeRef = std::shared_ptr<XmlTree>;

// ---- The element registry ---------------------------------------------------------------------------
// Which objects are XmlElement objects made in this run, and which element each stands for. An entry goes
// when its object goes; the run's end empties the registry, so that nothing of one run reaches another.

struct ElementState;

struct ElementMap {
    std::mutex mutex; // a background task of the run may make elements too
    std::unordered_map<const TolvarineInstance*, ElementState*> elements;
};

// The element one XmlElement object stands for, part of the object (XmlObject): it ends with it.
struct ElementState {
    ElementState(TreeRef t, pugi::xml_node n, const std::shared_ptr<ElementMap>& r)
        : tree(std::move(t)), node(n), registry(r) {
        ++tree->heldNodes[node.internal_object()];
    }
    ~ElementState() {
        if (std::shared_ptr<ElementMap> map = registry.lock()) {
            std::lock_guard lock(map->mutex);
            map->elements.erase(object);
        }
        auto found = tree->heldNodes.find(node.internal_object());
        if (found != tree->heldNodes.end() && --found->second == 0) tree->heldNodes.erase(found);
        tree->releaseDetached(node);
    }
    ElementState(const ElementState&) = delete;
    ElementState& operator=(const ElementState&) = delete;

    TreeRef tree;
    pugi::xml_node node;
    const TolvarineInstance* object = nullptr; // its object, once made: its key in the registry
    // Shared with the objects, which may end after the run (an object the host kept).
    std::weak_ptr<ElementMap> registry;
};

// The properties every XmlElement object has, in this order: each object's start as a copy of one
// layout, so that a member site that found a member on one element finds it on the next.
enum ElementProperty : std::size_t { nameAt, textContentAt };

struct XmlElementRegistry final : RunSlot {
    static constexpr RunSlotKind kKind = RunSlotKind::xmlElements;
    XmlElementRegistry() {
        propertyLayout.set("Name", TolvarineValue());
        propertyLayout.set("TextContent", TolvarineValue());
        propertyLayout.layout();
    }
    std::shared_ptr<ElementMap> map = std::make_shared<ElementMap>();
    Dictionary propertyLayout; // read under the map's mutex
    void tearDown() override {
        std::lock_guard lock(map->mutex);
        map->elements.clear();
    }
};

// The element behind an argument, or none for anything that is not a registered XmlElement object. The
// argument holds the object, and the object its element.
const ElementState* registeredElement(Interpreter& interpreter, Arguments args, std::size_t index) {
    if (index >= args.size() || !args[index].isObject()) return nullptr;
    ElementMap& registry = *interpreter.runState().slot<XmlElementRegistry>().map;
    std::lock_guard lock(registry.mutex);
    auto found = registry.elements.find(&args[index].instance());
    return found == registry.elements.end() ? nullptr : found->second;
}

// ---- What XML can hold ------------------------------------------------------------------------------
// XML 1.0 holds no control characters but tab, line feed and CR, in no form (not even as references),
// and names of its own shape; a name or text it cannot hold is refused when it is given, never written
// as something that no reader takes.

bool isXmlCharacter(std::int32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool isNameStartCharacter(std::int32_t c) {
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameCharacter(std::int32_t c) {
    return isNameStartCharacter(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The code points of a text, -1 for each byte that is not UTF-8.
template <typename Visit> void forEachCodePoint(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = std::int32_t(std::min<std::size_t>(text.size(), std::size_t(INT32_MAX)));
    for (std::int32_t i = 0; i < length;) {
        std::int32_t c = 0;
        U8_NEXT(bytes, i, length, c);
        if (!visit(c)) return;
    }
}

std::string requireXmlName(std::string name) {
    bool valid = !name.empty();
    bool first = true;
    forEachCodePoint(name, [&](std::int32_t c) {
        valid = first ? isNameStartCharacter(c) : isNameCharacter(c);
        first = false;
        return valid;
    });
    if (!valid) throw TolvarineError::argumentError("Not a valid XML name: \"" + name + "\"", 0);
    return name;
}

std::string requireXmlText(std::string text) {
    std::int32_t refused = 0;
    forEachCodePoint(text, [&](std::int32_t c) {
        if (isXmlCharacter(c)) return true;
        refused = c;
        return false;
    });
    if (refused < 0) throw TolvarineError::argumentError("XML cannot hold a text that is not UTF-8", 0);
    if (refused > 0) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", unsigned(refused));
        throw TolvarineError::argumentError(std::string("XML cannot hold the character ") + code, 0);
    }
    return text;
}

// ---- Element texts ----------------------------------------------------------------------------------

// The string value: the text of every text and CDATA node below the element, in document order. Walks
// the tree's own links: every element made works out its TextContent this way.
std::string stringValue(pugi::xml_node top) {
    std::string text;
    pugi::xml_node node = top;
    for (;;) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            continue;
        }
        while (node != top && !node.next_sibling())
            node = node.parent();
        if (node == top) return text;
        node = node.next_sibling();
    }
}

// The value of the element's attribute of the name, or null when it has none. pugixml compares names up
// to their NUL, so a name holding a NUL byte, which no attribute's name does, names none.
inline const char* attributeValue(pugi::xml_node element, const std::string& name) {
    const pugi::xml_attribute attribute = element.attribute(name.c_str());
    return attribute && std::strlen(name.c_str()) == name.size() ? attribute.value() : nullptr;
}

pugi::xml_node firstChildElement(pugi::xml_node parent, const std::string& name) {
    for (pugi::xml_node child : parent.children())
        if (child.type() == pugi::node_element && name == child.name()) return child;
    return {};
}

// A deep copy of an element, appended to `parent`. The copy goes through a scratch document, so that an
// element can be added below itself.
void appendCopy(pugi::xml_node parent, pugi::xml_node element) {
    pugi::xml_document scratch;
    pugi::xml_node copy = scratch.append_copy(element);
    parent.append_copy(copy);
}

// ---- Objects ----------------------------------------------------------------------------------------
// XmlElement and XmlDocument objects share their class's methods (one set for the process), which find
// what the object stands for in the object itself (XmlObject).

TolvarineValue makeXmlElementObject(Interpreter& interpreter, const TreeRef& tree, pugi::xml_node node);

// An object of the module's classes with what it stands for: an ElementState for an XmlElement, the
// tree (TreeRef) for an XmlDocument. Its `recycle` marks it as one: its last reference hands it back
// there, where it ends as what it is.
template <class State> struct XmlObject final : TolvarineInstance {
    template <class... Made>
    XmlObject(std::string className, Made&&... made)
        : TolvarineInstance(std::move(className)), state(std::forward<Made>(made)...) {
        recycle = end;
    }
    static bool end(TolvarineInstance& object) {
        std::unique_ptr<XmlObject> ending(static_cast<XmlObject*>(&object));
        return true;
    }
    State state;
};

// What an object that shares these methods stands for; only the objects made here share them.
template <class State> [[gnu::always_inline]] inline State& heldBy(TolvarineInstance& object) {
    if (object.recycle != &XmlObject<State>::end) [[unlikely]]
        throw TolvarineError::typeError("Not an object of the XML module: <" + object.className + ">", 0);
    return static_cast<XmlObject<State>&>(object).state;
}

TolvarineValue getChildren(TolvarineInstance& self, Arguments, Interpreter& interpreter) {
    ElementState& element = heldBy<ElementState>(self);
    std::vector<TolvarineValue> children;
    for (pugi::xml_node child : element.node.children())
        if (child.type() == pugi::node_element)
            children.push_back(makeXmlElementObject(interpreter, element.tree, child));
    return TolvarineValue::makeArray(std::move(children));
}

TolvarineValue getChildByName(TolvarineInstance& self, Arguments args, Interpreter& interpreter) {
    ElementState& element = heldBy<ElementState>(self);
    pugi::xml_node child = firstChildElement(element.node, textArgument(args, 0));
    return child ? makeXmlElementObject(interpreter, element.tree, child) : TolvarineValue();
}

TolvarineValue getAttribute(TolvarineInstance& self, Arguments args, Interpreter&) {
    const pugi::xml_node node = heldBy<ElementState>(self).node;
    const TolvarineValue& name = args[0];
    const char* value =
        name.isText() ? attributeValue(node, name.textValue()) : attributeValue(node, name.description());
    return value ? TolvarineValue::makeText(value) : TolvarineValue();
}

TolvarineValue getTextContent(TolvarineInstance& self, Arguments, Interpreter&) {
    return TolvarineValue::makeText(stringValue(heldBy<ElementState>(self).node));
}

TolvarineValue setAttribute(TolvarineInstance& self, Arguments args, Interpreter&) {
    pugi::xml_node node = heldBy<ElementState>(self).node;
    const std::string name = requireXmlName(textArgument(args, 0));
    const std::string value = requireXmlText(textArgument(args, 1));
    pugi::xml_attribute attribute = node.attribute(name.c_str());
    if (!attribute) attribute = node.append_attribute(name.c_str());
    attribute.set_value(value.c_str());
    return TolvarineValue();
}

// Only the object it is called on shows the new text in its TextContent; other objects standing for the
// element keep the text they were made with, as they always have.
TolvarineValue setTextContent(TolvarineInstance& self, Arguments args, Interpreter&) {
    ElementState& element = heldBy<ElementState>(self);
    const std::string text = requireXmlText(textArgument(args, 0));
    while (pugi::xml_node child = element.node.first_child())
        element.tree->detach(child);
    if (!text.empty()) element.node.append_child(pugi::node_pcdata).set_value(text.c_str());
    self.properties.set("TextContent", TolvarineValue::makeText(text));
    return TolvarineValue();
}

TolvarineValue addChild(TolvarineInstance& self, Arguments args, Interpreter& interpreter) {
    ElementState& element = heldBy<ElementState>(self);
    const ElementState* child = registeredElement(interpreter, args, 0);
    if (!child) throw TolvarineError::typeError("AddChild expects an XmlElement", 0);
    appendCopy(element.node, child->node);
    return TolvarineValue();
}

TolvarineValue removeChild(TolvarineInstance& self, Arguments args, Interpreter&) {
    ElementState& element = heldBy<ElementState>(self);
    pugi::xml_node child = firstChildElement(element.node, textArgument(args, 0));
    if (!child) return TolvarineValue::makeBoolean(false);
    element.tree->detach(child);
    return TolvarineValue::makeBoolean(true);
}

const SharedMethodRow kElementMethods[] = {
    {"GetChildren", "XmlElement.GetChildren", 0, getChildren},          // its child elements, in order
    {"GetChildByName", "XmlElement.GetChildByName", 1, getChildByName}, // the first child element of the name
    {"GetAttribute", "XmlElement.GetAttribute", 1, getAttribute},       // the attribute's value, or Nil
    {"GetTextContent", "XmlElement.GetTextContent", 0, getTextContent}, // the text below it, as it is now
    {"SetAttribute", "XmlElement.SetAttribute", 2, setAttribute},
    {"SetTextContent", "XmlElement.SetTextContent", 1, setTextContent}, // its children replaced by the text
    {"AddChild", "XmlElement.AddChild", 1, addChild},                   // a copy of the element, appended
    {"RemoveChild", "XmlElement.RemoveChild", 1, removeChild},          // the first child element of the name
};

TolvarineValue getRootElement(TolvarineInstance& self, Arguments, Interpreter& interpreter) {
    const TreeRef& tree = heldBy<TreeRef>(self);
    for (pugi::xml_node child : tree->document.children())
        if (child.type() == pugi::node_element && child != tree->holder)
            return makeXmlElementObject(interpreter, tree, child);
    return TolvarineValue();
}

TolvarineValue documentText(TolvarineInstance& self, Arguments, Interpreter&) {
    return TolvarineValue::makeText(heldBy<TreeRef>(self)->print());
}

TolvarineValue saveToFile(TolvarineInstance& self, Arguments args, Interpreter& interpreter) {
    const XmlTree& tree = *heldBy<TreeRef>(self);
    const std::string path = textArgument(args, 0);
    if (path.empty() ||
        !writeRunFile(interpreter, resolveProgramPath(interpreter, expandHomeFolder(path)), tree.print()))
        throw TolvarineError::fileError("Cannot save XML to: " + path);
    return TolvarineValue::makeBoolean(true);
}

const SharedMethodRow kDocumentMethods[] = {
    {"GetRootElement", "XmlDocument.GetRootElement", 0, getRootElement},
    {"ToString", "XmlDocument.ToString", 0, documentText},
    {"SaveToFile", "XmlDocument.SaveToFile", 1, saveToFile},
};

TolvarineValue makeXmlElementObject(Interpreter& interpreter, const TreeRef& tree, pugi::xml_node node) {
    static const SharedMethods& methods = SharedMethods::lasting(kElementMethods, "XmlElement");
    XmlElementRegistry& registry = interpreter.runState().slot<XmlElementRegistry>();
    InstanceRef element = Ref<XmlObject<ElementState>>::make("XmlElement", tree, node, registry.map);
    auto& made = static_cast<XmlObject<ElementState>&>(*element);
    made.state.object = &made;
    methods.give(made);
    {
        std::lock_guard lock(registry.map->mutex);
        made.properties = registry.propertyLayout;
        registry.map->elements[&made] = &made.state;
    }
    made.properties.valueAt(nameAt) = TolvarineValue::makeText(node.name());
    made.properties.valueAt(textContentAt) = TolvarineValue::makeText(stringValue(node));
    return TolvarineValue::makeObject(std::move(element));
}

TolvarineValue makeXmlDocumentObject(const TreeRef& tree) {
    static const SharedMethods& methods = SharedMethods::lasting(kDocumentMethods, "XmlDocument");
    InstanceRef document = Ref<XmlObject<TreeRef>>::make("XmlDocument", tree);
    methods.give(*document);
    return TolvarineValue::makeObject(std::move(document));
}

// ---- Reading ----------------------------------------------------------------------------------------

// libxml2 reads external DTDs and entities through one process-wide loader; this one refuses them all,
// so that a document can make the reader open no file and no connection (and the options below never
// ask it to). Deep documents are read as deep as the module writes them.
xmlParserInputPtr refuseExternalResource(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

void prepareReader() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternalResource);
        xmlParserMaxDepth = 1u << 20;
    });
}

// Entities expanded (general entities of the internal subset; external ones are left out), attribute
// defaults of the internal subset applied, no network; short texts kept inside their nodes (the tree is
// only read, then copied).
constexpr int kReadOptions = XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_NONET | XML_PARSE_COMPACT;

// What libxml2 reports: the first fatal error, else the first error, with its place.
struct ReadProblem {
    std::string text;
    int level = 0;
};

void noteReadProblem(void* userData, xmlErrorPtr error) {
    auto* context = static_cast<xmlParserCtxtPtr>(userData);
    auto* problem = static_cast<ReadProblem*>(context->_private);
    if (error->level <= problem->level || error->level < XML_ERR_ERROR || error->domain == XML_FROM_NAMESPACE)
        return;
    // The first line: some messages go on to quote the document's text.
    std::string message = error->message ? error->message : "unknown error";
    message.erase(std::min(message.find('\n'), message.size()));
    while (!message.empty() && message.back() == ' ')
        message.pop_back();
    if (error->line > 0)
        message += " (line " + std::to_string(error->line) + ", column " +
                   std::to_string(std::max(error->int2, 1)) + ")";
    problem->text = std::move(message);
    problem->level = error->level;
}

void ignoreLibraryReport(void*, const char*, ...) {}

struct DocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
struct ContextDeleter {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};
using ReadDocument = std::unique_ptr<xmlDoc, DocumentDeleter>;

// Whether the text begins with an XML declaration (in any of the encodings a declaration can be read in).
bool beginsWithDeclaration(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    auto blankAt = [&](std::size_t i, std::size_t step, std::size_t low) {
        if (bytes.size() <= i + step - 1) return false;
        const char c = bytes[i + low];
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    };
    if (bytes.substr(0, 5) == "<?xml" && blankAt(5, 1, 0)) return true;
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") bytes.remove_prefix(2);
    static const std::string little("<\0?\0x\0m\0l\0", 10), big("\0<\0?\0x\0m\0l", 10);
    if (bytes.substr(0, 10) == little) return blankAt(10, 2, 0);
    if (bytes.substr(0, 10) == big) return blankAt(10, 2, 1);
    return false;
}

// libxml2's limits (10,000,000 bytes a text, 256 levels) also keep a small document from expanding its
// entities to gigabytes. A document that declares no entity cannot expand, so it is read without them
// (XML_PARSE_HUGE): that is a UTF-8 text without "<!ENTITY". Text in another encoding keeps the limits,
// since a declaration there need not show as these bytes.
bool readWithoutLimits(std::string_view text, bool fromProgramText) {
    if (text.find("<!ENTITY") != std::string_view::npos) return false;
    if (fromProgramText) return true; // read as UTF-8 whatever it declares
    if (text.find('\0') != std::string_view::npos || !isValidUtf8(text)) return false;
    // The encoding the declaration names, if any: the quoted value after "encoding".
    if (!beginsWithDeclaration(text)) return true;
    const std::string_view declaration = text.substr(0, text.find("?>"));
    const std::size_t encoding = declaration.find("encoding");
    if (encoding == std::string_view::npos) return true;
    const std::size_t open = declaration.find_first_of("\"'", encoding);
    if (open == std::string_view::npos) return false;
    const std::size_t close = declaration.find(declaration[open], open + 1);
    std::string name(declaration.substr(open + 1, close == std::string_view::npos ? 0 : close - open - 1));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return name == "utf-8" || name == "utf8";
}

// The document type declaration as the UTF-8 text of a well-formed document holds it, from "<!DOCTYPE"
// to its closing ">"; empty when there is none.
std::string_view doctypeIn(std::string_view text) {
    const std::size_t start = text.find("<!DOCTYPE");
    if (start == std::string_view::npos) return {};
    // Before it stand only the declaration, comments, processing instructions and blanks, none of which
    // can hold "<!DOCTYPE" but a comment or an instruction.
    for (std::size_t at = 0; at < start;) {
        if (text.compare(at, 4, "<!--") == 0) {
            at = text.find("-->", at + 4);
            if (at == std::string_view::npos || at > start) return {};
            at += 3;
        } else if (text.compare(at, 2, "<?") == 0) {
            at = text.find("?>", at + 2);
            if (at == std::string_view::npos || at > start) return {};
            at += 2;
        } else {
            ++at;
        }
    }
    int depth = 0;
    for (std::size_t at = start + 9; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"' || c == '\'') {
            at = text.find(c, at + 1);
        } else if (text.compare(at, 4, "<!--") == 0) {
            at = text.find("-->", at + 4);
            if (at != std::string_view::npos) at += 2;
        } else if (text.compare(at, 2, "<?") == 0) {
            at = text.find("?>", at + 2);
            if (at != std::string_view::npos) at += 1;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        } else if (c == '>' && depth == 0) {
            return text.substr(start, at + 1 - start);
        }
        if (at == std::string_view::npos) return {};
    }
    return {};
}

// Whether the declaration at the start of a UTF-8 text names an encoding.
bool declaresEncoding(std::string_view text) {
    const std::string_view declaration = text.substr(0, text.find("?>"));
    return declaration.find("encoding") != std::string_view::npos;
}

// A name with its namespace prefix, if any, in `scratch` when it needs one.
const char* qualifiedName(const xmlChar* name, xmlNs* ns, std::string& scratch) {
    if (!ns || !ns->prefix) return reinterpret_cast<const char*>(name);
    scratch.assign(reinterpret_cast<const char*>(ns->prefix));
    scratch += ':';
    scratch += reinterpret_cast<const char*>(name);
    return scratch.c_str();
}

bool isBlank(const xmlChar* text) {
    for (; text && *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
    return true;
}

// Whether the element's text children are layout only: blanks between child elements. Blank text
// beside other text ("Hello <b>big</b> <i>world</i>"), alone in an element, or below
// xml:space="preserve" is content and kept.
bool blanksAreLayout(xmlNode* element, bool preserve) {
    if (preserve) return false;
    bool hasElement = false;
    for (xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) hasElement = true;
        if (child->type == XML_CDATA_SECTION_NODE) return false;
        if (child->type == XML_TEXT_NODE && !isBlank(child->content)) return false;
    }
    return hasElement;
}

// Whether blanks are kept below the element: its own xml:space, else its parent's.
bool preservesSpace(xmlNode* element, bool parentPreserves) {
    for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next)
        if (attribute->ns && attribute->ns->prefix && xmlStrEqual(attribute->ns->prefix, BAD_CAST "xml") &&
            xmlStrEqual(attribute->name, BAD_CAST "space") && attribute->children)
            return xmlStrEqual(attribute->children->content, BAD_CAST "preserve");
    return parentPreserves;
}

void copyAttributes(xmlNode* from, pugi::xml_node to) {
    for (xmlNs* ns = from->nsDef; ns; ns = ns->next) {
        const std::string name =
            ns->prefix ? "xmlns:" + std::string(reinterpret_cast<const char*>(ns->prefix)) : "xmlns";
        to.append_attribute(name.c_str()).set_value(ns->href ? reinterpret_cast<const char*>(ns->href) : "");
    }
    std::string scratch;
    for (xmlAttr* attribute = from->properties; attribute; attribute = attribute->next) {
        pugi::xml_attribute copy =
            to.append_attribute(qualifiedName(attribute->name, attribute->ns, scratch));
        xmlNode* value = attribute->children;
        if (value && !value->next && value->type == XML_TEXT_NODE) { // the usual value: one text
            copy.set_value(reinterpret_cast<const char*>(value->content));
            continue;
        }
        xmlChar* joined = xmlNodeListGetString(from->doc, value, 1);
        copy.set_value(joined ? reinterpret_cast<const char*>(joined) : "");
        xmlFree(joined);
    }
}

// Copies one node of libxml2's tree below `parent`; an element's children follow through the caller's
// walk. Answers the copy when it is an element whose children are to be copied into it.
pugi::xml_node copyNode(xmlNode* from, pugi::xml_node parent, bool skipBlanks, std::string_view doctype) {
    auto text = [](const xmlChar* t) { return t ? reinterpret_cast<const char*>(t) : ""; };
    switch (from->type) {
    case XML_ELEMENT_NODE: {
        std::string scratch;
        pugi::xml_node element = parent.append_child(qualifiedName(from->name, from->ns, scratch));
        copyAttributes(from, element);
        return element;
    }
    case XML_TEXT_NODE:
        if (skipBlanks && isBlank(from->content)) break;
        if (pugi::xml_node last = parent.last_child(); last.type() == pugi::node_pcdata)
            last.set_value((std::string(last.value()) + text(from->content)).c_str());
        else
            parent.append_child(pugi::node_pcdata).set_value(text(from->content));
        break;
    case XML_CDATA_SECTION_NODE:
        parent.append_child(pugi::node_cdata).set_value(text(from->content));
        break;
    case XML_COMMENT_NODE:
        parent.append_child(pugi::node_comment).set_value(text(from->content));
        break;
    case XML_PI_NODE: {
        pugi::xml_node pi = parent.append_child(pugi::node_pi);
        pi.set_name(text(from->name));
        pi.set_value(text(from->content));
        break;
    }
    case XML_DTD_NODE: {
        // The declaration as the document wrote it, else as libxml2 writes it (which leaves out what it
        // did not take, such as a default value that does not fit its type). Its entities are expanded
        // and its defaults applied in the tree already, so reading it again changes nothing.
        if (!doctype.empty()) {
            // Line ends as every reader takes them (CR LF and CR as LF), like the rest of the tree.
            std::string lines;
            for (std::size_t i = 0; i < doctype.size(); ++i)
                if (doctype[i] != '\r')
                    lines += doctype[i];
                else if (i + 1 == doctype.size() || doctype[i + 1] != '\n')
                    lines += '\n';
            parent.append_child(pugi::node_doctype).set_value(lines.c_str());
            break;
        }
        std::unique_ptr<xmlBuffer, void (*)(xmlBuffer*)> buffer(xmlBufferCreate(), xmlBufferFree);
        xmlNodeDump(buffer.get(), from->doc, from, 0, 0);
        parent.append_child(pugi::node_doctype).set_value(text(xmlBufferContent(buffer.get())));
        break;
    }
    default:
        break; // entity declarations and references: their content is in the tree already
    }
    return {};
}

// Copies libxml2's document into the module's tree, walking the tree's own links. `source` is the text
// the document was read from, when it is UTF-8.
void copyDocument(xmlDoc* from, std::optional<std::string_view> source, bool declared, XmlTree& tree,
                  const Interpreter& interpreter) {
    if (declared) {
        // The text the module writes is UTF-8, whatever the document was read from.
        pugi::xml_node declaration = tree.document.append_child(pugi::node_declaration);
        declaration.append_attribute("version").set_value(
            from->version ? reinterpret_cast<const char*>(from->version) : "1.0");
        if (source ? declaresEncoding(*source) : from->encoding != nullptr)
            declaration.append_attribute("encoding").set_value("UTF-8");
        if (from->standalone == 0 || from->standalone == 1)
            declaration.append_attribute("standalone").set_value(from->standalone == 1 ? "yes" : "no");
    }
    struct Level {
        pugi::xml_node copy;
        bool skipBlanks;
        bool preserve;
    };
    std::vector<Level> levels{{tree.document, false, false}};
    const std::string_view doctype = source ? doctypeIn(*source) : std::string_view();
    xmlNode* node = from->children;
    for (std::size_t copied = 1; node; ++copied) {
        if (copied % 65536 == 0 && interpreter.stopRequested()) throw TolvarineError::debugStopSignal();
        pugi::xml_node element = copyNode(node, levels.back().copy, levels.back().skipBlanks, doctype);
        if (element && node->children) {
            const bool preserve = preservesSpace(node, levels.back().preserve);
            levels.push_back({element, blanksAreLayout(node, preserve), preserve});
            node = node->children;
            continue;
        }
        while (!node->next && levels.size() > 1) {
            node = node->parent;
            levels.pop_back();
        }
        node = node->next;
    }
}

// Reads a whole document into `tree`; the text of the error otherwise. A program's text is UTF-8
// already, whatever its declaration says; the bytes of a file are read in the encoding they declare.
// The text handed to libxml2 a piece at a time, so that a Stop ends a long read between two pieces.
struct PieceReader {
    std::string_view rest;
    const Interpreter& interpreter;

    static int read(void* context, char* buffer, int length) {
        auto* reader = static_cast<PieceReader*>(context);
        if (reader->interpreter.stopRequested()) return -1;
        const std::size_t size = std::min(reader->rest.size(), std::size_t(std::max(length, 0)));
        std::memcpy(buffer, reader->rest.data(), size);
        reader->rest.remove_prefix(size);
        return int(size);
    }
};

std::optional<std::string> parseInto(XmlTree& tree, std::string_view text, bool fromProgramText,
                                     const Interpreter& interpreter) {
    prepareReader();
    // Reports that libxml2 makes outside the parser (a redeclared predefined entity) would go to the
    // process's standard error; the reader's own go to noteReadProblem.
    xmlSetGenericErrorFunc(nullptr, ignoreLibraryReport);
    std::unique_ptr<xmlParserCtxt, ContextDeleter> context(xmlNewParserCtxt());
    if (!context) return std::string("Out of memory");
    ReadProblem problem;
    context->_private = &problem;
    context->sax->serror = noteReadProblem;
    const int options = kReadOptions | (fromProgramText ? XML_PARSE_IGNORE_ENC : 0) |
                        (readWithoutLimits(text, fromProgramText) ? XML_PARSE_HUGE : 0);
    PieceReader reader{text, interpreter};
    ReadDocument document(xmlCtxtReadIO(context.get(), PieceReader::read, nullptr, &reader, nullptr,
                                        fromProgramText ? "UTF-8" : nullptr, options));
    if (interpreter.stopRequested()) throw TolvarineError::debugStopSignal();
    if (!document || !context->wellFormed)
        return problem.level ? problem.text : std::string("The text is not well-formed XML");
    const char* encoding = reinterpret_cast<const char*>(document->encoding);
    const bool utf8 =
        fromProgramText ||
        ((!encoding || std::string_view(encoding) == "UTF-8" || std::string_view(encoding) == "utf-8") &&
         text.substr(0, 2) != "\xFF\xFE" && text.substr(0, 2) != "\xFE\xFF" && isValidUtf8(text));
    copyDocument(document.get(), utf8 ? std::optional(text) : std::nullopt, beginsWithDeclaration(text), tree,
                 interpreter);
    return std::nullopt;
}

TolvarineValue loadFromFile(Arguments args, Interpreter& interpreter) {
    const std::string path = textArgument(args, 0);
    std::optional<std::string> bytes;
    int reason = 0;
    if (!path.empty()) bytes = readRunFile(interpreter, resolveProgramPath(interpreter, expandHomeFolder(path)), &reason);
    if (!bytes && reason == EFBIG)
        throw TolvarineError::runtimeError(std::string("Cannot load XML file: ") + kUnsizedReadLimitText, 0);
    if (!bytes)
        throw TolvarineError::runtimeError("Cannot load XML file: File was not found or cannot be read", 0);
    auto tree = std::make_shared<XmlTree>();
    if (auto problem = parseInto(*tree, *bytes, false, interpreter))
        throw TolvarineError::runtimeError("Cannot load XML file: " + *problem, 0);
    return makeXmlDocumentObject(tree);
}

TolvarineValue parseString(Arguments args, Interpreter& interpreter) {
    const std::string text = textArgument(args, 0);
    auto tree = std::make_shared<XmlTree>();
    if (auto problem = parseInto(*tree, text, true, interpreter))
        throw TolvarineError::runtimeError("Cannot parse XML: " + *problem, 0);
    return makeXmlDocumentObject(tree);
}

// ---- Module functions -------------------------------------------------------------------------------

TolvarineValue createElement(Arguments args, Interpreter& interpreter) {
    if (args.empty()) throw TolvarineError::argumentError("CreateElement expects a name", 0);
    const std::string name = requireXmlName(textArgument(args, 0));
    const std::string text = args.size() >= 2 ? requireXmlText(textArgument(args, 1)) : std::string();
    auto tree = std::make_shared<XmlTree>();
    pugi::xml_node element = tree->document.append_child(name.c_str());
    if (!text.empty()) element.append_child(pugi::node_pcdata).set_value(text.c_str());
    return makeXmlElementObject(interpreter, tree, element);
}

TolvarineValue createDocument(Arguments args, Interpreter& interpreter) {
    const ElementState* root = registeredElement(interpreter, args, 0);
    if (!root) throw TolvarineError::typeError("CreateDocument expects an XmlElement", 0);
    auto tree = std::make_shared<XmlTree>();
    pugi::xml_node declaration = tree->document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    appendCopy(tree->document, root->node);
    return makeXmlDocumentObject(tree);
}

const ModuleFunction kXMLFunctions[] = {
    {"LoadFromFile", 1, loadFromFile},     // XML.LoadFromFile(path): an XmlDocument
    {"ParseString", 1, parseString},       // XML.ParseString(text): an XmlDocument
    {"CreateElement", -1, createElement},  // XML.CreateElement(name[, text]): a free-standing XmlElement
    {"CreateDocument", 1, createDocument}, // XML.CreateDocument(element): a document with a copy as root
};

} // namespace

std::size_t xmlElementRegistrySize(const RunState& runState) {
    const XmlElementRegistry* registry = runState.existingSlot<XmlElementRegistry>();
    if (!registry) return 0;
    std::lock_guard lock(registry->map->mutex);
    return registry->map->elements.size();
}

void registerXMLModule(Interpreter& interpreter) {
    bindModule(interpreter, "XML", makeModuleObject("XML", kXMLFunctions));
}

} // namespace tolvarine
