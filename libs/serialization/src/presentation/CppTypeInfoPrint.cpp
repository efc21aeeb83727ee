#include "presentation/CppTypeInfo.h"

#include "ClassVersion.h"
#include "FullLog.h"
#include "presentation/ArgCoder.h"

#include <ostream>

namespace sl {

// Declaration-like texts for logs and introspection; indented by the calling thread's log depth.

std::ostream& operator<<(std::ostream& out, MethodInfo const& method)
{
    SignatureInfo const* signature = method.mSignature;
    if (signature && signature->mIsStatic)
        out << "static ";
    out << (signature && signature->mResult ? signature->mResult->GetCppName() : std::string("void")) << ' '
        << method.mName << "( ";
    if (signature) {
        for (size_t i = 0; i < signature->mArguments.size(); ++i)
            out << (i ? ", " : "") << signature->mArguments[i]->GetCppName();
    }
    return out << ");";
}

std::ostream& operator<<(std::ostream& out, PropertyInfo const& property)
{
    return out << property.mType->GetCppName() << ' ' << property.mName << ';';
}

namespace {

// One more level of the calling thread's log indentation for a scope.
class Indented {
public:
    Indented() { hx::FullLog::incTab(1); }
    Indented(Indented const&) = delete;
    Indented& operator=(Indented const&) = delete;
    ~Indented() { hx::FullLog::incTab(-1); }
};

} // namespace

std::ostream& operator<<(std::ostream& out, TypeInfo const& type)
{
    out << "struct " << type.GetCppName();
    if (type.mBaseClass)
        out << ": " << type.mBaseClass->GetCppName();
    out << " {" << std::endl;
    Indented members;
    if (type.mClassVersion) {
        hx::tab(out) << "/* class version info:" << std::endl;
        hx::tab(out) << *type.mClassVersion << std::endl;
        hx::tab(out) << "*/" << std::endl;
    }
    for (MethodInfo const* method : type.mMethods)
        hx::tab(out) << *method << std::endl;
    for (PropertyInfo const* property : type.mProperties)
        hx::tab(out) << *property << std::endl;
    return out << "};";
}

} // namespace sl
