// XML: reading, building, changing and writing XML documents through XmlDocument and XmlElement objects
// over pugixml trees. Failures throw with line 0.
//
// Several XmlElement objects may stand for one element; a change through any of them is a change of the
// shared element. An element that a program removes from its parent (RemoveChild, SetTextContent) while
// it still holds objects for it lives on, detached, as it would in a tree of shared nodes: pugixml frees
// removed nodes, so such nodes move to a hidden holder of their document until their last object goes.
#include "stdlib/core/XMLModule.h"

#include "language/tree/BuiltinMembers.h"
#include "language/tree/RunState.h"
#include "stdlib/core/ModuleSupport.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <pugixml.hpp>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvarine {

namespace {

// XmlDocument methods: GetRootElement(), ToString(), SaveToFile(path).
// XmlElement methods: GetChildren(), GetChildByName(name), GetAttribute(name), GetTextContent(),
// SetAttribute(name, value), SetTextContent(text), AddChild(element), RemoveChild(name).

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype |
                                   pugi::parse_comments | pugi::parse_pi;
constexpr unsigned kPrintOptions = pugi::format_indent | pugi::format_no_empty_element_tags;
constexpr const char* kIndent = "    ";
// Deeper documents are written a node a line without indentation: indenting every line by its depth
// would make the text grow with the square of the depth (gigabytes for a chain 30,000 elements deep).
constexpr std::size_t kIndentedDepth = 256;

// ---- Trees ------------------------------------------------------------------------------------------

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
        TextWriter out;
        const bool deep =
            std::any_of(document.children().begin(), document.children().end(), [this](pugi::xml_node child) {
                return child != holder && deeperThan(child, kIndentedDepth);
            });
        for (pugi::xml_node child : document.children())
            if (child != holder) child.print(out, deep ? "" : kIndent, kPrintOptions, pugi::encoding_utf8);
        if (out.tooLarge) textTooLong(0);
        while (!out.text.empty() && out.text.back() == '\n')
            out.text.pop_back();
        return std::move(out.text);
    }

private:
    // Collects the printed text up to the largest text a program may hold.
    struct TextWriter : pugi::xml_writer {
        void write(const void* data, std::size_t size) override {
            if (tooLarge || size > kMaxTextBytes - text.size()) {
                tooLarge = true;
                return;
            }
            text.append(static_cast<const char*>(data), size);
        }
        std::string text;
        bool tooLarge = false;
    };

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

// The element one XmlElement object stands for.
struct ElementState {
    ElementState(TreeRef t, pugi::xml_node n) : tree(std::move(t)), node(n) {
        ++tree->heldNodes[node.internal_object()];
    }
    ~ElementState() {
        auto found = tree->heldNodes.find(node.internal_object());
        if (found != tree->heldNodes.end() && --found->second == 0) tree->heldNodes.erase(found);
        tree->releaseDetached(node);
    }
    ElementState(const ElementState&) = delete;
    ElementState& operator=(const ElementState&) = delete;

    TreeRef tree;
    pugi::xml_node node;
    // The object, while it lives (SetTextContent refreshes its TextContent property).
    TolvarineInstance* owner = nullptr;
};

using StateRef = std::shared_ptr<ElementState>;

// ---- The element registry ---------------------------------------------------------------------------
// Which objects are XmlElement objects made in this run, and which element each stands for. An entry goes
// when its object goes; the run's end empties the registry, so that nothing of one run reaches another.

struct ElementMap {
    std::mutex mutex; // a background task of the run may make elements too
    std::unordered_map<const TolvarineInstance*, std::weak_ptr<ElementState>> elements;
};

struct XmlElementRegistry final : RunSlot {
    static constexpr RunSlotKind kKind = RunSlotKind::xmlElements;
    // Shared with the objects' end callbacks, which may run after the run (an object the host kept).
    std::shared_ptr<ElementMap> map = std::make_shared<ElementMap>();
    void tearDown() override {
        std::lock_guard lock(map->mutex);
        map->elements.clear();
    }
};

ElementMap& elementMap(Interpreter& interpreter) {
    return *interpreter.runState().slot<XmlElementRegistry>().map;
}

// The element behind an argument, or none for anything that is not a registered XmlElement object.
StateRef registeredElement(Interpreter& interpreter, Arguments args, std::size_t index) {
    if (index >= args.size() || !args[index].isObject()) return nullptr;
    ElementMap& registry = elementMap(interpreter);
    std::lock_guard lock(registry.mutex);
    auto found = registry.elements.find(&args[index].instance());
    return found == registry.elements.end() ? nullptr : found->second.lock();
}

// ---- Element texts ----------------------------------------------------------------------------------

// The string value: the text of every text and CDATA node below the element, in document order.
std::string stringValue(pugi::xml_node node) {
    std::string text;
    std::vector<pugi::xml_node> pending{node};
    while (!pending.empty()) {
        pugi::xml_node n = pending.back();
        pending.pop_back();
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
        std::vector<pugi::xml_node> children(n.begin(), n.end());
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return text;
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

TolvarineValue makeXmlElementObject(Interpreter& interpreter, const TreeRef& tree, pugi::xml_node node) {
    auto state = std::make_shared<ElementState>(tree, node);
    InstanceRef element = TolvarineInstance::make("XmlElement");
    state->owner = element.get();
    element->properties.set("Name", TolvarineValue::makeText(node.name()));
    element->properties.set("TextContent", TolvarineValue::makeText(stringValue(node)));
    const std::shared_ptr<ElementMap>& registry = interpreter.runState().slot<XmlElementRegistry>().map;
    {
        std::lock_guard lock(registry->mutex);
        registry->elements[element.get()] = state;
    }
    whenInstanceEnds(*element, [object = element.get(), weak = std::weak_ptr<ElementState>(state),
                                weakRegistry = std::weak_ptr<ElementMap>(registry)] {
        if (std::shared_ptr<ElementMap> map = weakRegistry.lock()) {
            std::lock_guard lock(map->mutex);
            map->elements.erase(object);
        }
        if (auto s = weak.lock()) s->owner = nullptr;
    });

    element->addMethod("GetChildren", "XmlElement.GetChildren", 0,
                       [state](Arguments, Interpreter& interpreter) {
                           std::vector<TolvarineValue> children;
                           for (pugi::xml_node child : state->node.children())
                               if (child.type() == pugi::node_element)
                                   children.push_back(makeXmlElementObject(interpreter, state->tree, child));
                           return TolvarineValue::makeArray(std::move(children));
                       });
    element->addMethod(
        "GetChildByName", "XmlElement.GetChildByName", 1, [state](Arguments args, Interpreter& interpreter) {
            pugi::xml_node child = firstChildElement(state->node, textArgument(args, 0));
            return child ? makeXmlElementObject(interpreter, state->tree, child) : TolvarineValue();
        });
    element->addMethod("GetAttribute", "XmlElement.GetAttribute", 1, [state](Arguments args, Interpreter&) {
        pugi::xml_attribute attribute = state->node.attribute(textArgument(args, 0).c_str());
        return attribute ? TolvarineValue::makeText(attribute.value()) : TolvarineValue();
    });
    element->addMethod("GetTextContent", "XmlElement.GetTextContent", 0, [state](Arguments, Interpreter&) {
        return TolvarineValue::makeText(stringValue(state->node));
    });
    element->addMethod("SetAttribute", "XmlElement.SetAttribute", 2, [state](Arguments args, Interpreter&) {
        const std::string name = textArgument(args, 0);
        pugi::xml_attribute attribute = state->node.attribute(name.c_str());
        if (!attribute) attribute = state->node.append_attribute(name.c_str());
        attribute.set_value(textArgument(args, 1).c_str());
        return TolvarineValue();
    });
    element->addMethod("SetTextContent", "XmlElement.SetTextContent", 1,
                       [state](Arguments args, Interpreter&) {
                           const std::string text = textArgument(args, 0);
                           while (pugi::xml_node child = state->node.first_child())
                               state->tree->detach(child);
                           if (!text.empty())
                               state->node.append_child(pugi::node_pcdata).set_value(text.c_str());
                           if (state->owner)
                               state->owner->properties.set("TextContent", TolvarineValue::makeText(text));
                           return TolvarineValue();
                       });
    element->addMethod("AddChild", "XmlElement.AddChild", 1,
                       [state](Arguments args, Interpreter& interpreter) {
                           StateRef child = registeredElement(interpreter, args, 0);
                           if (!child) throw TolvarineError::typeError("AddChild expects an XmlElement", 0);
                           appendCopy(state->node, child->node);
                           return TolvarineValue();
                       });
    element->addMethod("RemoveChild", "XmlElement.RemoveChild", 1, [state](Arguments args, Interpreter&) {
        pugi::xml_node child = firstChildElement(state->node, textArgument(args, 0));
        if (!child) return TolvarineValue::makeBoolean(false);
        state->tree->detach(child);
        return TolvarineValue::makeBoolean(true);
    });
    return TolvarineValue::makeObject(std::move(element));
}

TolvarineValue makeXmlDocumentObject(const TreeRef& tree) {
    InstanceRef document = TolvarineInstance::make("XmlDocument");
    document->addMethod("GetRootElement", "XmlDocument.GetRootElement", 0,
                        [tree](Arguments, Interpreter& interpreter) {
                            for (pugi::xml_node child : tree->document.children())
                                if (child.type() == pugi::node_element && child != tree->holder)
                                    return makeXmlElementObject(interpreter, tree, child);
                            return TolvarineValue();
                        });
    document->addMethod("ToString", "XmlDocument.ToString", 0,
                        [tree](Arguments, Interpreter&) { return TolvarineValue::makeText(tree->print()); });
    document->addMethod(
        "SaveToFile", "XmlDocument.SaveToFile", 1, [tree](Arguments args, Interpreter& interpreter) {
            const std::string path = textArgument(args, 0);
            if (path.empty() ||
                !writeWholeFile(resolveProgramPath(interpreter, expandHomeFolder(path)), tree->print()))
                throw TolvarineError::fileError("Cannot save XML to: " + path);
            return TolvarineValue::makeBoolean(true);
        });
    return TolvarineValue::makeObject(std::move(document));
}

// ---- Module functions -------------------------------------------------------------------------------

// The parser's description of what went wrong, with the line and column where it did.
std::string parseProblem(const pugi::xml_parse_result& result, std::string_view text) {
    std::string problem = result.description();
    if (result.status == pugi::status_file_not_found || result.status == pugi::status_io_error ||
        result.status == pugi::status_out_of_memory || result.status == pugi::status_no_document_element ||
        result.offset < 0)
        return problem;
    std::size_t offset = std::min<std::size_t>(std::size_t(result.offset), text.size());
    std::size_t line = 1 + std::size_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(offset), '\n'));
    std::size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    std::size_t column = lineStart == std::string_view::npos || offset == 0 ? offset + 1 : offset - lineStart;
    return problem + " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
}

// Parses a whole document; the text of the error otherwise. A document has exactly one root element.
std::optional<std::string> parseInto(XmlTree& tree, std::string_view text) {
    pugi::xml_parse_result result =
        tree.document.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_auto);
    if (!result) return parseProblem(result, text);
    int roots = 0;
    for (pugi::xml_node child : tree.document.children())
        roots += child.type() == pugi::node_element;
    if (roots != 1)
        return std::string("Extra content at the end of the document: more than one root element");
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
    const std::string& text = *bytes;
    auto tree = std::make_shared<XmlTree>();
    if (auto problem = parseInto(*tree, text))
        throw TolvarineError::runtimeError("Cannot load XML file: " + *problem, 0);
    return makeXmlDocumentObject(tree);
}

TolvarineValue parseString(Arguments args, Interpreter&) {
    const std::string text = textArgument(args, 0);
    auto tree = std::make_shared<XmlTree>();
    if (auto problem = parseInto(*tree, text))
        throw TolvarineError::runtimeError("Cannot parse XML: " + *problem, 0);
    return makeXmlDocumentObject(tree);
}

TolvarineValue createElement(Arguments args, Interpreter& interpreter) {
    if (args.empty()) throw TolvarineError::argumentError("CreateElement expects a name", 0);
    auto tree = std::make_shared<XmlTree>();
    pugi::xml_node element = tree->document.append_child(textArgument(args, 0).c_str());
    if (args.size() >= 2) {
        const std::string text = textArgument(args, 1);
        if (!text.empty()) element.append_child(pugi::node_pcdata).set_value(text.c_str());
    }
    return makeXmlElementObject(interpreter, tree, element);
}

TolvarineValue createDocument(Arguments args, Interpreter& interpreter) {
    StateRef root = registeredElement(interpreter, args, 0);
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
