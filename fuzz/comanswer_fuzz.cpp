// Answers of another process to this process's calls on its objects: whatever the bytes, the
// caller's by-reference places keep their types, what is delivered can be freed, and names get
// a DISPID each.
#include "fuzz_support.h"

#include "runtime.h"
#include "wire.h"

#include <cstdlib>

namespace {

// The caller's places: a long, a text and a VARIANT by reference, and a value.
struct Places {
    LONG number = 21;
    BSTR text = nullptr;
    VARIANT any;
    VARIANT args[4];
    Places() {
        OLECHAR abc[] = {'a', 'b', 'c'};
        text = SysAllocStringLen(abc, 3);
        VariantInit(&any);
        for (VARIANT& a : args)
            VariantInit(&a);
        args[0].vt = VT_I4 | VT_BYREF;
        args[0].plVal = &number;
        args[1].vt = VT_BSTR | VT_BYREF;
        args[1].pbstrVal = &text;
        args[2].vt = VT_VARIANT | VT_BYREF;
        args[2].pvarVal = &any;
        args[3].vt = VT_R8;
        args[3].dblVal = 2.5;
    }
    ~Places() {
        SysFreeString(text);
        VariantClear(&any);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    std::vector<uint8_t> answer(data, data + size);
    Places places;
    DISPPARAMS params = {places.args, nullptr, 4, 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO e = {};
    UINT argErr = 0;
    standin_ole::ReadInvokeAnswer(answer, &params, &result, &e, &argErr);
    if (places.args[0].vt != (VT_I4 | VT_BYREF) || places.args[1].vt != (VT_BSTR | VT_BYREF)) std::abort();
    VariantClear(&result);
    SysFreeString(e.bstrSource);
    SysFreeString(e.bstrDescription);
    SysFreeString(e.bstrHelpFile);

    DISPID ids[3] = {0, 0, 0};
    standin_ole::ReadNamesAnswer(answer, 3, ids);
    return 0;
}

void FuzzSeeds() {
    namespace wire = standin_ole::wire;
    OLECHAR text[] = {'a', 'b', 'c', '!'};
    VARIANT number, words, anything;
    VariantInit(&number);
    VariantInit(&words);
    VariantInit(&anything);
    number.vt = VT_I4;
    number.lVal = 42;
    words.vt = VT_BSTR;
    words.bstrVal = SysAllocStringLen(text, 4);
    anything.vt = VT_DATE;
    anything.date = 36526.5;

    support::ByteWriter done(support::Endian::Little);
    done.I32(S_OK);
    done.U8(1);
    wire::WriteVariant(done, words);
    done.U32(0);
    wire::WriteVariant(done, number);
    wire::WriteVariant(done, words);
    wire::WriteVariant(done, anything);
    done.U8(0);
    fuzz::Seed("invoked", done.Take());

    support::ByteWriter refused(support::Endian::Little);
    refused.I32(DISP_E_EXCEPTION);
    refused.U8(0);
    refused.U32(0);
    wire::WriteVariant(refused, number);
    wire::WriteVariant(refused, words);
    wire::WriteVariant(refused, anything);
    refused.U8(1);
    refused.U16(1001);
    refused.I32(0);
    refused.U32(0);
    wire::WriteText(refused, text, 4);
    wire::WriteText(refused, text, 3);
    wire::WriteText(refused, nullptr, 0);
    fuzz::Seed("exception", refused.Take());

    support::ByteWriter names(support::Endian::Little);
    names.I32(S_OK);
    for (DISPID id : {5, 1001, 1000})
        names.I32(id);
    fuzz::Seed("names", names.Take());
    VariantClear(&words);
}
